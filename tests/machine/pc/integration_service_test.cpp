// The integration service on INT 2Fh: it answers its own installation check,
// leaves the multiplex functions of Windows and SHARE to their handler, and
// hands each call on with DOS paths mapped to host files.
#include <gtest/gtest.h>
#include <nettle/sha2.h>

#include <filesystem>
#include <string>
#include <vector>

#include "machine/integration/guest_reports.h"
#include "machine/integration/integration_calls.h"
#include "machine/pc/machine.h"
#include "tests/support/quiet_reports.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

namespace integration = machine::integration;

// Keeps what the service reports so that a test can look at it after the calls. The machine holds
// a pointer to it through config.reports, so it is set before Start.
struct Told final : QuietReports {
  std::vector<machine::FindingReport> findings;
  std::vector<std::string> messages, drives;
  void DriveAttached(const machine::DriveReport& d) override {
    drives.push_back(std::string(1, d.letter) + " " + d.kind);
  }
  void Finding(const machine::FindingReport& f) override { findings.push_back(f); }
  // Set to false before the machine starts to play a receiver that has no use for size and hash.
  bool digests = true;
  bool WantsFileDigests() const override { return digests; }
  void MessageShown(int row, const std::string& text) override {
    messages.push_back(std::to_string(row) + " " + text);
  }
};

// Only fills in the registers: multiplex number in AH, function in AL, text in the transfer buffer
// with its length in CX. The caller adds BL or DL where the function needs them and raises INT 2Fh
// itself. The buffer points into the caller's string, which must outlive the call and not be
// resized before it.
machine::Registers Call(uint8_t function, std::string* text = nullptr) {
  machine::Registers r;
  r.ax = machine::Registers::Join(integration::kMultiplexId, function);
  if (text) {
    r.transferBuffer = reinterpret_cast<uint8_t*>(text->data());
    r.transferBufferBytes = static_cast<uint32_t>(text->size());
    r.cx = static_cast<uint16_t>(text->size());
  }
  return r;
}

// Windows and SHARE are both switched on, so three parties share INT 2Fh and each must still get
// its own calls.
TEST(IntegrationService, AnswersBesideWindowsAndShare) {
  TestMachine tm;
  Told told;
  tm.config.reports = &told;
  tm.config.settings.windows = true;
  tm.config.settings.share = true;
  machine::Machine& m = tm.Start();

  machine::Registers check = Call(integration::kInstallCheck);
  m.interrupts().Call(0x2F, check);
  EXPECT_EQ(check.al(), 0xFF);
  EXPECT_EQ(check.bx, integration::kSignature);
  // AX=1600h is the Windows enhanced-mode check, where AL=0 would mean that it is not running.
  machine::Registers windows;
  windows.ax = 0x1600;
  m.interrupts().Call(0x2F, windows);
  EXPECT_NE(windows.al(), 0);
  // AX=1000h is the installation check of SHARE, which answers FFh in AL when it is loaded.
  machine::Registers share;
  share.ax = 0x1000;
  m.interrupts().Call(0x2F, share);
  EXPECT_EQ(share.al(), 0xFF);
  EXPECT_EQ(told.drives.front(), "C folder");
}

// A finding takes two calls: kFindingFound names the file, kFindingFate says what became of it.
// They add up to one report.
TEST(IntegrationService, AFindingNamesTheHostFileBehindItsAlias) {
  TestMachine tm;
  Told told;
  tm.config.reports = &told;
  tm.cDrive.Write("GAMES/verylongname.com", std::string(200, 'x'));
  machine::Machine& m = tm.Start();

  std::string path = "C:\\GAMES\\VERYLO~1.COM";
  machine::Registers found = Call(integration::kFindingFound, &path);
  m.interrupts().Call(0x2F, found);
  // The rename happens between the two calls: the size and hash were taken first.
  std::filesystem::rename(tm.cDrive.path() / "GAMES/verylongname.com",
                          tm.cDrive.path() / "GAMES/verylongname.krx");
  // For a rename the second call carries the new DOS path, and BL says which fate it was.
  std::string renamed = "C:\\GAMES\\VERYLO~1.KRX";
  machine::Registers fate = Call(integration::kFindingFate, &renamed);
  fate.set_bl(static_cast<uint8_t>(integration::Fate::kRenamed));
  m.interrupts().Call(0x2F, fate);

  // An assertion, not an expectation, because findings[0] below must exist.
  ASSERT_EQ(told.findings.size(), 1u);
  const machine::FindingReport& f = told.findings[0];
  // Reports give the resolved path, so the root is made canonical too, or a symbolic link above
  // the temporary folder would make the comparison fail.
  const std::string root = std::filesystem::canonical(tm.cDrive.path()).string();
  // No file has this name any more when the fate arrives, so the place has to come from the first
  // call.
  EXPECT_EQ(f.place.hostPath, root + "/GAMES/verylongname.com");
  EXPECT_EQ(f.size, 200u);
  EXPECT_EQ(f.outcome, "renamed");
  EXPECT_EQ(f.newDosPath, "C:\\GAMES\\VERYLO~1.KRX");
  EXPECT_EQ(f.newPlace.hostPath, root + "/GAMES/verylongname.krx");

  std::string text = "Show the report now [Y/N]?";
  machine::Registers shown = Call(integration::kMessageShown, &text);
  // The screen row travels in DL and comes back in front of the text, as "9 Show...".
  shown.set_dl(9);
  m.interrupts().Call(0x2F, shown);
  EXPECT_EQ(told.messages, std::vector<std::string>{"9 Show the report now [Y/N]?"});
}

// A findings record that goes nowhere needs no digest: the file is not read
// for it, and the finding is told all the same.
TEST(IntegrationService, AFindingIsToldWithoutItsDigestWhenNoneIsWanted) {
  TestMachine tm;
  Told told;
  told.digests = false;
  tm.config.reports = &told;
  tm.cDrive.Write("FOUND.COM", std::string(300, 'y'));
  machine::Machine& m = tm.Start();

  std::string path = "C:\\FOUND.COM";
  machine::Registers found = Call(integration::kFindingFound, &path);
  m.interrupts().Call(0x2F, found);
  // The file keeps its name, so the same path serves both calls.
  machine::Registers fate = Call(integration::kFindingFate, &path);
  fate.set_bl(static_cast<uint8_t>(integration::Fate::kReported));
  m.interrupts().Call(0x2F, fate);

  ASSERT_EQ(told.findings.size(), 1u);
  const machine::FindingReport& f = told.findings[0];
  EXPECT_EQ(f.dosPath, "C:\\FOUND.COM");
  EXPECT_EQ(f.place.hostPath, std::filesystem::canonical(tm.cDrive.path()).string() + "/FOUND.COM");
  // The file holds 300 bytes, so a missing size shows that size and hash are left out together.
  EXPECT_FALSE(f.size);
  EXPECT_EQ(f.sha256, "");
  EXPECT_EQ(f.outcome, "reported");
}

// The size and hash are of the bytes the program examined, read through the
// handle it has open, also when the host removed or replaced the file since;
// the finding then says so.
TEST(IntegrationService, AFindingHashesTheBytesExaminedAndTellsWhatBecameOfTheName) {
  // The expected hash is worked out here with nettle, independently of the service.
  const std::string examined(500, 'e');
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, examined.size(), reinterpret_cast<const uint8_t*>(examined.data()));
  sha256_digest(&ctx, sizeof digest, digest);
  std::string examinedSha;
  // Two lower-case digits a byte, high half first: 0xAF becomes "af".
  for (const uint8_t b : digest)
    examinedSha += "0123456789abcdef"[b >> 4], examinedSha += "0123456789abcdef"[b & 15];
  const struct {
    const char* change;
    const char* since;
  } cases[] = {{"none", ""}, {"removed", "vanished"}, {"replaced", "changed"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    TestMachine tm;
    Told told;
    tm.config.reports = &told;
    tm.cDrive.Write("GAMES/Sick Game.com", examined);
    machine::Machine& m = tm.Start();
    // Opened before the host changes anything, since an open file stays readable on the host after
    // its name is gone.
    uint16_t handle = 0;
    ASSERT_EQ(m.dos().Open("C:\\GAMES\\SICKGA~1.COM", machine::open_mode::kRead, handle),
              machine::dos_error::kNone);
    // Reading 30 of the 500 bytes moves the handle off the start. The hash must still cover the
    // whole file, and the position must come back to 30.
    uint8_t head[30];
    uint16_t got = 0;
    ASSERT_EQ(m.dos().Read(handle, head, static_cast<uint16_t>(sizeof head), got),
              machine::dos_error::kNone);
    const std::filesystem::path host = tm.cDrive.path() / "GAMES/Sick Game.com";
    if (std::string(c.change) == "removed") std::filesystem::remove(host);
    if (std::string(c.change) == "replaced") {
      // Renaming another file over the old one gives the name a new file and leaves the open one
      // intact. Writing in place would alter the very bytes the handle reads. The length of 700
      // also tells the two apart by size.
      tm.cDrive.Write("GAMES/other", std::string(700, 'o'));
      std::filesystem::rename(tm.cDrive.path() / "GAMES/other", host);
    }
    std::string path = "C:\\GAMES\\SICKGA~1.COM";
    machine::Registers found = Call(integration::kFindingFound, &path);
    m.interrupts().Call(0x2F, found);
    machine::Registers fate = Call(integration::kFindingFate, &path);
    fate.set_bl(static_cast<uint8_t>(integration::Fate::kReported));
    m.interrupts().Call(0x2F, fate);
    // The program's handle goes on where it was.
    uint32_t at = 0;
    // A seek by 0 from the current position moves nothing and only returns where the handle
    // stands.
    EXPECT_EQ(m.dos().Seek(handle, 0, machine::SeekOrigin::kCurrent, at),
              machine::dos_error::kNone);
    EXPECT_EQ(at, 30u);

    ASSERT_EQ(told.findings.size(), 1u);
    const machine::FindingReport& f = told.findings[0];
    EXPECT_EQ(f.size, examined.size());
    EXPECT_EQ(f.sha256, examinedSha);
    // The name is compared with the open file: "vanished" if it is gone, "changed" if another file
    // bears it, empty if it is the same.
    EXPECT_EQ(f.sinceExamined, c.since);
    // The host path is still told when the file was removed.
    EXPECT_EQ(f.place.hostPath,
              std::filesystem::canonical(tm.cDrive.path()).string() + "/GAMES/Sick Game.com");
  }
}

}  // namespace
}  // namespace kestrum::test
