// The bait program: written, run as a child, touched again and read back; a
// full home disk, a write-protected target, and a bait a resident infector grew.
#include "scan/bait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "rtl/files.h"
#include "rtl/halt.h"
#include "rtl/io_result.h"
#include "scan/program_body.h"
#include "scan/program_state.h"
#include "scan/unit_startup.h"
#include "system/environment.h"
#include "tests/support/spine_support.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

namespace fs = std::filesystem;

size_t EntriesIn(const fs::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

class Bait : public testing::Test {
 protected:
  TestMachine tm;

  void RunBait(const std::string& keys = {}) {
    tm.config.keys = keys;
    tm.Start();
    ResetAllUnits();
    HomeDir = "C:\\";
    TargetRoot = "C:\\";
    rtl::RunProgram([] { BaitTest(); });
  }
};

TEST_F(Bait, CleanRunReadsBackSixBytesAndLeavesNothing) {
  tm.config.settings.freeBytes[2] = 100'000;
  RunBait();
  EXPECT_EQ(BaitSize, 6);
  EXPECT_FALSE(VirusActive);
  EXPECT_FALSE(NoReport);
  // Measured before the bait existed, and the disk is back at it afterwards.
  EXPECT_GT(ExpectedFree, 90'000);
  EXPECT_EQ(ExpectedFree, rtl::DiskFree(3));
  EXPECT_EQ(EntriesIn(tm.cDrive.path()), 0u);
}

TEST_F(Bait, FullHomeDiskTurnsTheReportOff) {
  tm.config.settings.freeBytes[2] = 2;
  RunBait("Enter");  // "No room for report." waits for a key
  EXPECT_TRUE(NoReport);
  EXPECT_FALSE(VirusActive);
  EXPECT_EQ(EntriesIn(tm.cDrive.path()), 0u);
}

TEST_F(Bait, GrownBaitMeansAVirusIsActive) {
  tm.config.settings.infectOnExec = 100;
  RunBait();
  EXPECT_EQ(BaitSize, 106);
  EXPECT_TRUE(VirusActive);
  EXPECT_EQ(EntriesIn(tm.cDrive.path()), 0u);
}

TEST_F(Bait, WriteProtectedTargetSkipsTheTest) {
  tm.Start();
  ResetAllUnits();
  HomeDir = "C:\\";
  TargetRoot = "C:\\";
  WriteProtected = true;
  ExpectedFree = 1234;
  rtl::RunProgram([] { BaitTest(); });
  EXPECT_EQ(ExpectedFree, 1234);
  EXPECT_EQ(BaitSize, 0);
  EXPECT_EQ(EntriesIn(tm.cDrive.path()), 0u);
}

TEST_F(Bait, FailingHomeDirSaysNothingAboutAVirus) {
  // HomeDir on a protected drive: every step fails, none of it is a virus.
  TempDir protectedDir;
  tm.config.drives.push_back(machine::DriveSpec{'D', {protectedDir.str()}, true, false, false});
  tm.Start();
  ResetAllUnits();
  HomeDir = "D:\\";
  TargetRoot = "C:\\";
  rtl::RunProgram([] { BaitTest(); });
  EXPECT_FALSE(VirusActive);
  EXPECT_FALSE(NoReport);
  EXPECT_EQ(EntriesIn(protectedDir.path()), 0u);
}

// On a virtual clock every run draws the same first name: a user's file of that
// name, or of that name with .COM, is kept and the test runs under another.
TEST(BaitName, UserFileUnderTheDrawnNameIsKeptAndTheTestStillRuns) {
  for (const char* taken : {"", ".COM"}) {
    SCOPED_TRACE(std::string("user's file: name") + taken);
    TestMachine local;
    local.config.settings.infectOnExec = 7;
    local.Start();
    ResetAllUnits();
    HomeDir = "C:\\";
    TargetRoot = "C:\\";
    const std::string userFile = HomeDir + MakeBaitName() + taken;
    rtl::File f;
    rtl::Assign(f, userFile);
    rtl::Rewrite(f);
    rtl::BlockWrite(f, "mine", 4);
    rtl::Close(f);
    ASSERT_EQ(rtl::IoResult(), 0);

    rtl::RunProgram([] { BaitTest(); });
    EXPECT_TRUE(VirusActive);
    EXPECT_EQ(BaitSize, 13);
    ASSERT_EQ(EntriesIn(local.cDrive.path()), 1u);
    const fs::path kept = fs::directory_iterator(local.cDrive.path())->path();
    EXPECT_EQ(ReadHostFile(kept), "mine");
  }
}

// The whole program with a resident infector: the bait grows, no further
// diskette is offered, and the run ends with the warning.
TEST(BaitProgram, ActiveVirusEndsWithTheWarningAndNoFurtherDiskette) {
  TestMachine tm;
  TempDir images;
  const std::string diskette = MakeDiskette(images, "a.img");
  ASSERT_FALSE(diskette.empty());
  tm.config.drives.push_back(machine::DriveSpec{'A', {diskette}, false, false, false});
  tm.config.settings.infectOnExec = 64;
  tm.config.programArgs = {"A:"};
  tm.config.keys = "Enter Enter Enter Enter";
  const std::string log = (images.path() / "screens.txt").string();
  tm.config.screenLogFile = log;
  tm.Start();
  EXPECT_EQ(RunKestrum(), 0);
  tm.m().Finish();
  const std::string screens = ReadHostFile(log);
  EXPECT_TRUE(VirusActive);
  EXPECT_NE(screens.find("The virus is still ACTIVE. Reboot!"), std::string::npos);
  EXPECT_EQ(screens.find("Another Diskette"), std::string::npos);
}

TEST(BaitProgram, CleanDisketteRunOffersTheNextDiskette) {
  TestMachine tm;
  TempDir images;
  const std::string diskette = MakeDiskette(images, "a.img");
  ASSERT_FALSE(diskette.empty());
  tm.config.drives.push_back(machine::DriveSpec{'A', {diskette}, false, false, false});
  tm.config.programArgs = {"A:"};
  tm.config.keys = "n Enter Enter";
  const std::string log = (images.path() / "screens.txt").string();
  tm.config.screenLogFile = log;
  tm.Start();
  EXPECT_EQ(RunKestrum(), 0);
  tm.m().Finish();
  EXPECT_FALSE(VirusActive);
  EXPECT_EQ(BaitSize, 6);
  EXPECT_NE(ReadHostFile(log).find("Another Diskette"), std::string::npos);
}

TEST(BaitName, EightCharactersFromTheBaitSet) {
  TestMachine tm;
  tm.Start();
  for (int i = 0; i < 20; ++i) {
    const std::string name = MakeBaitName();
    ASSERT_EQ(name.size(), 8u);
    for (const char c : name) {
      const auto u = static_cast<uint8_t>(c);
      const bool ok = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                      (u >= 128 && u <= 254 && u != 0xE5);
      EXPECT_TRUE(ok) << "code " << int{u};
    }
  }
}

}  // namespace
}  // namespace kestrum::test
