// The clean-boot hand-off on a host-directory C:: the search for HALDOR.EXE,
// CONFIG.SYS put aside and replaced in stage 2, put back in stage 3.
#include "scan/handoff.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "rtl/files.h"
#include "rtl/halt.h"
#include "rtl/io_result.h"
#include "scan/program_state.h"
#include "scan/unit_startup.h"
#include "tests/support/spine_support.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

// The put-aside name CONFIG.<EBh>YS as the host shows it: EBh is δ.
const char kPutAsideHost[] = "CONFIG.\xCE\xB4YS";
// The same name as a DOS path for the rtl calls: the single byte EBh stands where the host name
// has the two UTF-8 bytes CEh B4h.
const std::string kPutAsideDos = std::string("C:\\CONFIG.") + '\xEB' + "YS";
const char kOwnConfig[] = "DEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES=30\r\n";

class HandoffStages : public testing::Test {
 protected:
  TestMachine tm;

  // Starts the machine first, so a test must have its drives, PATH and settings in tm.config
  // before calling. The stage and directory are assigned after ResetAllUnits so that the reset
  // cannot overwrite them. The program's stop code is not looked at: the tests judge by the files
  // left on the drive.
  void Run(uint8_t stage, const std::string& startDir = "C:\\") {
    tm.Start();
    ResetAllUnits();
    HandoffStage = stage;
    AutoHandoff = true;
    StartDir = startDir;
    rtl::RunProgram([] { CleanBootHandoff(); });
  }
};

TEST_F(HandoffStages, Stage2PutsConfigAsideAndWritesTheShellLine) {
  tm.cDrive.Write("CONFIG.SYS", kOwnConfig);
  tm.cDrive.Write("TOOLS/HALDOR.EXE", "MZ");
  tm.config.env.emplace_back("PATH", "C:\\DOS;C:\\TOOLS");
  // The steps of Run are written out because the attributes have to be set through the started
  // machine, between the reset and the hand-off.
  tm.Start();
  ResetAllUnits();
  rtl::SetFAttr("C:\\CONFIG.SYS", 0x27);  // read-only, hidden, system, archive
  ASSERT_EQ(rtl::IoResult(), 0);
  HandoffStage = 2;
  StartDir = "C:\\";
  rtl::RunProgram([] { CleanBootHandoff(); });

  // PATH is searched past its first entry: C:\DOS holds no HALDOR.EXE, C:\TOOLS does, and the full
  // path found goes into the line. The 1Ah after the line end is the DOS end-of-file mark.
  EXPECT_EQ(tm.cDrive.Read("CONFIG.SYS"), "SHELL=C:\\TOOLS\\HALDOR.EXE C:/M3 AUTO\r\n\x1A");
  EXPECT_EQ(tm.cDrive.Read(kPutAsideHost), kOwnConfig);
  // Of 27h only the archive bit 20h is left; read-only (01h), hidden (02h) and system (04h) are
  // cleared on the file put aside.
  EXPECT_EQ(rtl::GetFAttr(kPutAsideDos), 0x20);
}

TEST_F(HandoffStages, Stage2FindsHaldorInTheStartDirectory) {
  tm.cDrive.Write("CONFIG.SYS", kOwnConfig);
  tm.cDrive.Write("START/HALDOR.EXE", "MZ");
  // PATH leads only to C:\DOS, where there is no HALDOR.EXE, so a hit can come only from the start
  // directory.
  tm.config.env.emplace_back("PATH", "C:\\DOS");
  Run(2, "C:\\START");
  EXPECT_EQ(tm.cDrive.Read("CONFIG.SYS"), "SHELL=C:\\START\\HALDOR.EXE C:/M3 AUTO\r\n\x1A");
  EXPECT_EQ(tm.cDrive.Read(kPutAsideHost), kOwnConfig);
}

TEST_F(HandoffStages, Stage2ChangesNothingWhenItCannotHandOver) {
  struct Case {
    const char* name;
    bool haldorOnD, earlierPutAside, haveConfig;
  };
  for (const Case c : {Case{"HALDOR.EXE only on D", true, false, true},
                       Case{"put-aside file still there", false, true, true},
                       Case{"no CONFIG.SYS", false, false, false}}) {
    SCOPED_TRACE(c.name);
    TestMachine local;
    TempDir d;
    if (c.haveConfig) local.cDrive.Write("CONFIG.SYS", kOwnConfig);
    if (c.earlierPutAside) local.cDrive.Write(kPutAsideHost, "earlier");
    if (c.haldorOnD) {
      d.Write("HALDOR.EXE", "MZ");
      local.config.drives.push_back(machine::DriveSpec{'D', {d.str()}, false, false, false});
      local.config.env.emplace_back("PATH", "D:\\");
    } else {
      local.cDrive.Write("HALDOR.EXE", "MZ");
    }
    local.Start();
    ResetAllUnits();
    HandoffStage = 2;
    StartDir = "C:\\";
    rtl::RunProgram([] { CleanBootHandoff(); });
    // Existence is compared as well as content: in the last row a CONFIG.SYS must not appear where
    // there was none.
    EXPECT_EQ(local.cDrive.Exists("CONFIG.SYS"), c.haveConfig);
    if (c.haveConfig) {
      EXPECT_EQ(local.cDrive.Read("CONFIG.SYS"), kOwnConfig);
    }
    EXPECT_EQ(local.cDrive.Exists(kPutAsideHost), c.earlierPutAside);
    if (c.earlierPutAside) {
      EXPECT_EQ(local.cDrive.Read(kPutAsideHost), "earlier");
    }
  }
}

// The walk may end anywhere, a folder named after the scanner included: only a
// file that a search found is ever named as the shell.
TEST_F(HandoffStages, Stage2NamesOnlyAFoundFileEvenFromAFolderCalledHaldor) {
  struct Case {
    const char* name;
    const char* haldorAt;  // host path of HALDOR.EXE, or ""
    const char* config;    // the CONFIG.SYS expected afterwards
  };
  const std::string shellFromStart = "SHELL=C:\\START\\HALDOR.EXE C:/M3 AUTO\r\n\x1A";
  // The last row keeps a pointer into shellFromStart, so that string has to outlive the loop.
  for (const Case c :
       {Case{"no HALDOR.EXE anywhere", "", kOwnConfig},
        Case{"a folder named HALDOR.EXE", "START/HALDOR.EXE/", kOwnConfig},
        Case{"HALDOR.EXE in the start directory", "START/HALDOR.EXE", shellFromStart.c_str()}}) {
    SCOPED_TRACE(c.name);
    TestMachine local;
    local.cDrive.Write("CONFIG.SYS", kOwnConfig);
    local.cDrive.Mkdir("HALDOR");
    local.cDrive.Mkdir("START");
    const std::string at = c.haldorAt;
    // A trailing slash in the row asks for a folder of that name instead of a file.
    if (!at.empty() && at.back() == '/') {
      local.cDrive.Mkdir(at);
    } else if (!at.empty()) {
      local.cDrive.Write(at, "MZ");
    }
    local.config.env.emplace_back("PATH", "C:\\DOS");
    local.Start();
    ResetAllUnits();
    HandoffStage = 2;
    StartDir = "C:\\START";
    // The current directory is deliberately not StartDir, and its name matches the scanner's
    // without the extension.
    rtl::ChDir("C:\\HALDOR");
    ASSERT_EQ(rtl::IoResult(), 0);
    rtl::RunProgram([] { CleanBootHandoff(); });
    EXPECT_EQ(local.cDrive.Read("CONFIG.SYS"), c.config);
    // Wrapped in std::string to compare text, not pointers: the put-aside file exists exactly when
    // CONFIG.SYS was replaced.
    EXPECT_EQ(local.cDrive.Exists(kPutAsideHost), std::string(c.config) != kOwnConfig);
  }
}

TEST_F(HandoffStages, Stage2OnAFullDiskKeepsTheOwnConfig) {
  // The hand-off file cannot be written whole: the machine's own file goes
  // back under its name rather than leaving a broken CONFIG.SYS.
  tm.cDrive.Write("CONFIG.SYS", kOwnConfig);
  tm.cDrive.Write("HALDOR.EXE", "MZ");
  // Index 2 is C:, with A: as 0. The shell line for C:\HALDOR.EXE takes 33 bytes with its line end
  // and 1Ah, so 8 free bytes cannot hold it.
  tm.config.settings.freeBytes[2] = 8;
  Run(2);
  EXPECT_EQ(tm.cDrive.Read("CONFIG.SYS"), kOwnConfig);
  EXPECT_FALSE(tm.cDrive.Exists(kPutAsideHost));
}

TEST_F(HandoffStages, Stage3PutsTheOwnConfigBack) {
  tm.cDrive.Write("CONFIG.SYS", "SHELL=C:\\HALDOR.EXE C:/M3 AUTO\r\n\x1A");
  tm.cDrive.Write(kPutAsideHost, kOwnConfig);
  Run(3);
  EXPECT_EQ(tm.cDrive.Read("CONFIG.SYS"), kOwnConfig);
  EXPECT_FALSE(tm.cDrive.Exists(kPutAsideHost));
}

TEST_F(HandoffStages, Stage3RenamesBackEvenWithoutAConfigSys) {
  tm.cDrive.Write(kPutAsideHost, kOwnConfig);
  Run(3);
  EXPECT_EQ(tm.cDrive.Read("CONFIG.SYS"), kOwnConfig);
  EXPECT_FALSE(tm.cDrive.Exists(kPutAsideHost));
}

TEST_F(HandoffStages, Stage3FromAnotherDriveRestoresNothing) {
  TempDir d;
  tm.config.drives.push_back(machine::DriveSpec{'D', {d.str()}, false, false, false});
  tm.config.startDir = "D:\\";
  tm.cDrive.Write("CONFIG.SYS", "SHELL=C:\\HALDOR.EXE C:/M3 AUTO\r\n\x1A");
  tm.cDrive.Write(kPutAsideHost, kOwnConfig);
  Run(3);
  EXPECT_EQ(tm.cDrive.Read(kPutAsideHost), kOwnConfig);
  EXPECT_EQ(tm.cDrive.Read("CONFIG.SYS"), "SHELL=C:\\HALDOR.EXE C:/M3 AUTO\r\n\x1A");
}

TEST_F(HandoffStages, Stage1OnlySearches) {
  tm.cDrive.Write("CONFIG.SYS", kOwnConfig);
  tm.cDrive.Write("HALDOR.EXE", "MZ");
  // Everything stage 2 needs is in place, so the unchanged files are due to the stage alone.
  Run(1);
  EXPECT_EQ(tm.cDrive.Read("CONFIG.SYS"), kOwnConfig);
  EXPECT_FALSE(tm.cDrive.Exists(kPutAsideHost));
}

// On a FAT image as C:: the hand-off and the restore go through the FAT
// driver and leave an image that fsck.fat accepts.
TEST(HandoffStagesOnImage, HandsOverAndRestoresOnAFatC) {
  TempDir work;
  work.Write("CONFIG.SYS", kOwnConfig);
  work.Write("HALDOR.EXE", "MZ");
  const std::string image = MakeDiskette(work, "c.img");
  ASSERT_FALSE(image.empty());
  const std::string copy = "mcopy -i '" + image + "' '" + (work.path() / "CONFIG.SYS").string() +
                           "' '" + (work.path() / "HALDOR.EXE").string() + "' ::";
  ASSERT_EQ(std::system(copy.c_str()), 0);

  // The order matters: both stages work on the same image, and stage 3 restores what stage 2 left
  // there. Each gets a new machine, as after a reboot.
  for (const uint8_t stage : {uint8_t{2}, uint8_t{3}}) {
    TestMachine tm;
    // Drops the default host-directory drive so that C: is the image.
    tm.config.drives.clear();
    tm.config.drives.push_back(machine::DriveSpec{'C', {image}, false, false, false});
    tm.config.env.emplace_back("PATH", "C:\\");
    tm.Start();
    ResetAllUnits();
    HandoffStage = stage;
    StartDir = "C:\\";
    rtl::RunProgram([] { CleanBootHandoff(); });
    // The machine is finished before mtype and fsck.fat open the image from outside.
    tm.m().Finish();
    const std::string shown = work.str() + "/shown.txt";
    const std::string type = "mtype -i '" + image + "' ::CONFIG.SYS > '" + shown + "'";
    ASSERT_EQ(std::system(type.c_str()), 0);
    EXPECT_EQ(ReadHostFile(shown),
              stage == 2 ? "SHELL=C:\\HALDOR.EXE C:/M3 AUTO\r\n\x1A" : kOwnConfig);
    // With -n fsck.fat only checks and changes nothing, so stage 3 starts from the image just as
    // stage 2 wrote it.
    const std::string check = "fsck.fat -n '" + image + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0) << "stage " << int{stage};
  }
}

}  // namespace
}  // namespace kestrum::test
