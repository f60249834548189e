// The signature over plain bytes: synthetic files that carry only the
// signature's bytes in zero filler.
#include "virus/signature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scan_test_support.h"

namespace kestrum {
namespace {

using test::PlainFile;
using test::SignatureFile;

// Copies by iterator range, so the zero filler inside the string does not end the copy early.
std::vector<uint8_t> Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Each case alters one condition and leaves the others met where it can: E9h as first byte, a
// distance above 2250 and below 2500, and the four probe bytes at displacement + 7. With
// displacement 1000 the probe fills 1007 to 1010, so wrongProbe changes its last byte and
// probeOneEarly starts it at 1006.
TEST(Signature, EdgesOfTheWindowTheProbeAndTheStart) {
  std::string wrongProbe = SignatureFile(1000, 2300);
  wrongProbe[1000 + 7 + 3] = '\x02';
  std::string probeOneEarly = SignatureFile(1000, 2300, false);
  probeOneEarly.replace(1006, 4, "\x90\x51\xBE\x01");
  std::string mz = SignatureFile(1000, 2300);
  mz.replace(0, 2, "MZ");
  std::string shortJump = SignatureFile(1000, 2300);
  shortJump[0] = '\xEB';
  const struct {
    const char* what;
    std::string bytes;
    bool carries;
  } cases[] = {
      {"distance 2250 is outside", SignatureFile(1000, 2250), false},
      {"distance 2251 is inside", SignatureFile(1000, 2251), true},
      {"distance 2499 is inside", SignatureFile(1000, 2499), true},
      {"distance 2500 is outside", SignatureFile(1000, 2500), false},
      {"no probe bytes", SignatureFile(1000, 2300, false), false},
      {"one probe byte differs", wrongProbe, false},
      {"probe bytes one byte early", probeOneEarly, false},
      {"jump displacement near 64 KB", SignatureFile(0xFFF0, 2400), true},
      {"a zero displacement", SignatureFile(0, 2300), true},
      {"no near jump first", mz, false},
      {"a short jump first", shortJump, false},
      {"near jump alone", PlainFile(1, 0xE9), false},
      {"empty file", "", false},
  };
  for (const auto& c : cases) {
    // Adds the case's description to a failure, since the expectation's line is the same for the
    // whole table.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(virus::CarriesSignature(Bytes(c.bytes)), c.carries);
  }
}

TEST(Signature, ProbeLiesSevenBytesBehindTheJumpTarget) {
  const std::vector<uint8_t> header = {0xE9, 0x34, 0x12};
  // Three header bytes and the file size are enough to place the probe. The displacement is stored
  // low byte first, so 34h 12h reads as 1234h.
  EXPECT_EQ(virus::ProbeOffset(header, 0x1234 + 2300), 0x1234 + 7);
  // Two bytes cut the displacement short, so there is no offset to give.
  EXPECT_EQ(virus::ProbeOffset(std::vector<uint8_t>{0xE9, 0x34}, 0x1234 + 2300), std::nullopt);
  const std::vector<uint8_t> probe = {0x90, 0x51, 0xBE, 0x01};
  EXPECT_TRUE(virus::ProbeMatches(probe));
  // A probe cut to three bytes does not match, though each byte present is right.
  EXPECT_FALSE(virus::ProbeMatches(std::vector<uint8_t>{0x90, 0x51, 0xBE}));
}

}  // namespace
}  // namespace kestrum
