// The test of one file on a drive: which files are opened, their kind and the
// virus test, on synthetic files that carry only the signature's bytes in
// zero filler.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "rtl/files.h"
#include "rtl/io_result.h"
#include "scan/detect.h"
#include "scan/examine.h"
#include "scan/program_state.h"
#include "scan/walk.h"
#include "tests/support/scan_test_support.h"

namespace kestrum {
namespace {

using test::PlainFile;
using test::SignatureFile;

// One synthetic file and what TestFile must leave in the globals after it. The infected flag also
// decides the expected VirusName, which has to be empty for a file that does not match.
struct EdgeCase {
  const char* what;
  const char* name;
  std::string bytes;
  uint8_t kind;  // FileKind after the test; 0: the file was never opened
  bool infected;
};

// The signature's own edges are the signature test's; here what detection
// adds: which files are opened, their kind, and that a carrier of each kind
// scanned is found.
TEST(Detection, KindSizeAndNameDecideWhatIsTested) {
  std::string mz = SignatureFile(1000, 2300);
  mz.replace(0, 2, "MZ");
  std::string zm = SignatureFile(1000, 2300);
  zm.replace(0, 2, "ZM");
  const EdgeCase cases[] = {
      {"a carrier named .COM", "A.COM", SignatureFile(1000, 2300), 1, true},
      {"the same bytes without the probe", "A.COM", SignatureFile(1000, 2300, false), 1, false},
      {"MZ start, named .COM", "A.COM", mz, 2, false},
      {"ZM start, named .COM", "A.COM", zm, 2, false},
      {"non-COM name, near jump first", "A.BIN", SignatureFile(1000, 2300), 1, true},
      {"a data name, near jump first", "A.DAT", SignatureFile(1000, 2300), 1, true},
      {"non-COM name, first byte outside the set", "A.BIN", PlainFile(3000, 0x00), 3, false},
      {"non-COM name, first byte 90h in the set", "A.BIN", PlainFile(3000, 0x90), 1, false},
      {"non-COM name, first byte FFh in the set", "A.BIN", PlainFile(3000, 0xFF), 1, false},
      {"99 bytes are never opened", "A.COM", PlainFile(99, 0xE9), 0, false},
      {"100 bytes are opened and classified", "A.COM", PlainFile(100, 0xE9), 1, false},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::TestMachine tm;
    tm.cDrive.Write(c.name, c.bytes);
    test::PrepareUnits(tm);
    NoReport = true;
    test::EnterFile("C:\\", c.name);
    ASSERT_NE(CurrentEntry, nullptr);
    ASSERT_EQ(CurrentEntry->name, c.name);
    FileSize = CurrentEntry->size;
    FileAttr = CurrentEntry->attr;
    FileKind = 0;
    TestFile();
    EXPECT_EQ(FileKind, c.kind);
    EXPECT_EQ(Infected, c.infected);
    EXPECT_EQ(VirusName, c.infected ? "Big Morlap" : "");
  }
}

TEST(Detection, ComFirstBytesAreExactlyTheSixteen) {
  const uint8_t in[] = {0x2E, 0x56, 0x81, 0x8C, 0x90, 0x91, 0x96, 0xB4,
                        0xB8, 0xBC, 0xBD, 0xE8, 0xE9, 0xEA, 0xEB, 0xFF};
  int count = 0;
  for (int b = 0; b < 256; ++b) {
    const bool expected = std::find(std::begin(in), std::end(in), b) != std::end(in);
    EXPECT_EQ(InComFirstBytes(static_cast<uint8_t>(b)), expected) << b;
    count += InComFirstBytes(static_cast<uint8_t>(b)) ? 1 : 0;
  }
  EXPECT_EQ(count, 16);
}

TEST(Detection, ReportOnlyMatchKeepsTheFileOpenItsNameAndItsAttributes) {
  test::TestMachine tm;
  tm.cDrive.Write("SUB/FOO.COM", SignatureFile(1000, 2300));
  test::PrepareUnits(tm);
  rtl::SetFAttr("C:\\SUB\\FOO.COM", 0x23);
  (void)rtl::IoResult();
  test::EnterFile("C:\\SUB", "FOO.COM");
  ASSERT_NE(CurrentEntry, nullptr);
  FileSize = CurrentEntry->size;
  FileAttr = CurrentEntry->attr;
  rtl::Assign(WorkFile, "FOO.COM");
  rtl::Reset(WorkFile);
  ASSERT_EQ(rtl::IoResult(), 0);
  rtl::BlockRead(WorkFile, FileHeader.data(), 30);
  DetectVirus();
  EXPECT_TRUE(Infected);
  EXPECT_TRUE(WorkFile.open);
  rtl::Close(WorkFile);
  EXPECT_EQ(rtl::GetFAttr("C:\\SUB\\FOO.COM") & 0x3F, 0x23);
  EXPECT_FALSE(tm.cDrive.Exists("SUB/FOO.KRX"));
}

}  // namespace
}  // namespace kestrum
