// The command line turned into the target: every form of the results table,
// every refusal, and the edge cases of joining, case, backslashes, masks and
// network drives. Current drive C:, current directory C:\WORK unless a row
// says otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/files.h"
#include "rtl/halt.h"
#include "scan/program_state.h"
#include "scan/select_target.h"
#include "scan/unit_startup.h"
#include "system/environment.h"
#include "tests/support/spine_support.h"
#include "ui/screen_setup.h"

namespace kestrum {
namespace {

using Args = std::vector<std::string>;
constexpr int kReturned = -1;

bool gReturned = false;
int gCalls = 1;

void SelectBody() {
  StartUnits();
  StartDir = rtl::GetDir(0);
  for (int i = 0; i < gCalls; ++i) SelectTarget();
  gReturned = true;
}

struct Row {
  Args params;
  int code;  // kReturned, or the code of the stop
  std::string path, mask, root;
  bool maskMode, remove, exec, top;
  const char* message = nullptr;  // shown on the way, when not null
  // Variants of the machine.
  const char* startDir = "C:\\WORK";
  const char* keys = "";
  bool aReadOnly = false;
  int calls = 1;
};

struct Result {
  int code = 0;
  std::string log;
};

class Rig {
 public:
  explicit Rig(const Row& row) {
    tm.cDrive.Mkdir("WORK");
    tm.cDrive.Mkdir("DOS");
    d.Mkdir("DOS");
    f.Mkdir("SYSTEM/MAIL");
    diskette = test::MakeDiskette(images, "a.img");
    tm.config.drives.push_back(machine::DriveSpec{'A', {diskette}, row.aReadOnly, false, false});
    tm.config.drives.push_back(machine::DriveSpec{'D', {d.str()}, false, false, false});
    tm.config.drives.push_back(machine::DriveSpec{'F', {f.str()}, false, true, false});
    tm.config.startDir = row.startDir;
    tm.config.keys = row.keys;
    tm.config.programArgs = row.params;
    tm.config.screenLogFile = (images.path() / "screen.log").string();
  }

  Result Run(int calls) {
    tm.Start();
    ResetAllUnits();
    gReturned = false;
    gCalls = calls;
    Result result;
    result.code = rtl::RunProgram(&SelectBody);
    if (gReturned) result.code = kReturned;
    tm.m().Finish();
    result.log = test::ReadHostFile(images.path() / "screen.log");
    return result;
  }

  // The folders outlive the machine, which writes its screen log at the end.
  test::TempDir d, f, images;
  test::TestMachine tm;
  std::string diskette;
};

TEST(SelectTarget, ResultsAndRefusalsByFormOfTheCommandLine) {
  const Row rows[] = {
      // The forms of the command line.
      {{}, kReturned, "C:\\WORK", "", "C:\\", false, false, false, false},
      {{"A:"}, kReturned, "A:\\", "", "A:\\", false, false, false, false},
      {{"D:\\DOS\\"}, kReturned, "D:\\DOS", "", "D:\\", false, false, false, false},
      {{"C:\\DOS\\*.COM"}, kReturned, "C:\\DOS", "*.COM", "C:\\", true, false, false, false},
      {{"C:\\DOS\\FORMAT.COM", "/R"},
       kReturned,
       "C:\\DOS",
       "FORMAT.COM",
       "C:\\",
       true,
       true,
       false,
       false},
      {{"\\*.*", "-"}, kReturned, "C:\\", "*.*", "C:\\", true, false, false, true},
      // Joined without separators, upper-cased first.
      {{"C:\\DOS/R"}, kReturned, "C:\\DOS", "", "C:\\", false, true, false, false},
      {{"c:\\dos", "/r", "/Ex"}, kReturned, "C:\\DOS", "", "C:\\", false, true, true, false},
      {{"/EX", "C:\\DOS"}, kReturned, "C:\\DOS", "", "C:\\", false, false, true, false},
      {{"-", "D:\\DOS", "/R"}, kReturned, "D:\\DOS", "", "D:\\", false, true, false, true},
      // Backslashes and bare drives.
      {{"C:\\"}, kReturned, "C:\\", "", "C:\\", false, false, false, false},
      {{"C:"}, kReturned, "C:\\", "", "C:\\", false, false, false, false},
      {{"a:"}, kReturned, "A:\\", "", "A:\\", false, false, false, false},
      {{"A:\\"}, kReturned, "A:\\", "", "A:\\", false, false, false, false},
      {{"d:\\dos\\"}, kReturned, "D:\\DOS", "", "D:\\", false, false, false, false},
      {{"DOS"}, kReturned, "C:\\WORK\\DOS", "", "C:\\", false, false, false, false},
      {{"..\\DOS"}, kReturned, "C:\\DOS", "", "C:\\", false, false, false, false},
      // "/EX" inside a mask is part of the mask.
      {{"*.COM", "/EX"}, kReturned, "C:\\WORK", "*.COM/EX", "C:\\", true, false, false, false},
      {{"*.com", "/r"}, kReturned, "C:\\WORK", "*.COM", "C:\\", true, true, false, false},
      // A network drive examines executables only and keeps a mask whole.
      {{"F:\\*.COM"}, kReturned, "F:\\*.COM", "", "F:\\", false, false, true, false},
      {{"F:"}, kReturned, "F:\\", "", "F:\\", false, false, true, false},
      // The same command line read again gives the same values.
      {{"C:\\DOS", "/EX"},
       kReturned,
       "C:\\DOS",
       "",
       "C:\\",
       false,
       false,
       true,
       false,
       nullptr,
       "C:\\WORK",
       "",
       false,
       2},
      {{"C:\\DOS\\*.COM", "-"},
       kReturned,
       "C:\\DOS",
       "*.COM",
       "C:\\",
       true,
       false,
       false,
       true,
       nullptr,
       "C:\\WORK",
       "",
       false,
       2},
      // Refusals.
      {{"/COMP"}, 0, "", "", "", false, false, false, false},
      {{"C:\\DOS", "/comp"}, 0, "", "", "", false, false, false, false},
      {{"C:\\DOS/", "CoMp"}, 0, "", "", "", false, false, false, false},
      {{"Q:\\"}, 0, "", "", "", false, false, false, false, "Specified drive not available."},
      {{"B:"},
       0,
       "",
       "",
       "",
       false,
       false,
       false,
       false,
       "Invalid target drive, or drive not ready."},
      {{"F:\\SYSTEM"}, 0, "", "", "", false, false, false, false},
      {{"f:\\system\\mail"}, 0, "", "", "", false, false, false, false},
      // The program runs from the diskette to scan: the user is asked to swap.
      {{"A:"},
       kReturned,
       "A:\\",
       "",
       "A:\\",
       false,
       false,
       false,
       false,
       "Insert the diskette to verify and press a key!",
       "A:\\",
       "Enter"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.params) + " from " + row.startDir);
    Rig rig(row);
    ASSERT_FALSE(rig.diskette.empty()) << "mkfs.fat is needed";
    const Result result = rig.Run(row.calls);
    EXPECT_EQ(result.code, row.code);
    if (row.message) {
      EXPECT_NE(result.log.find(row.message), std::string::npos) << result.log;
    }
    if (row.code != kReturned) continue;
    EXPECT_EQ(TargetPath, row.path);
    EXPECT_EQ(FileMask, row.mask);
    EXPECT_EQ(TargetRoot, row.root);
    EXPECT_EQ(TargetDrive, row.root[0]);
    EXPECT_EQ(MaskMode, row.maskMode);
    EXPECT_EQ(RemoveMode, row.remove);
    EXPECT_EQ(ExecOnly, row.exec);
    EXPECT_EQ(TopOnly, row.top);
    EXPECT_FALSE(VirusActive);
    EXPECT_EQ(FilesProcessed, 0u);
    EXPECT_EQ(InfectedCount, 0u);
    if (!row.message) {
      EXPECT_EQ(result.log.find("Insert the diskette"), std::string::npos);
    }
    // The report goes to the target's root, or home when the drive is remote.
    EXPECT_EQ(ReportDir, row.root[0] == 'F' ? HomeDir : row.root);
    // The program is back where it started.
    EXPECT_EQ(rtl::GetDir(0), std::string(row.startDir));
  }
}

TEST(SelectTarget, StopForCompSettlesNothing) {
  Row row{{"C:\\DOS", "/R", "/comp"}, 0, "", "", "", false, false, false, false};
  Rig rig(row);
  ASSERT_FALSE(rig.diskette.empty());
  EXPECT_EQ(rig.Run(1).code, 0);
  EXPECT_EQ(TargetPath, "");
  EXPECT_EQ(TargetRoot, "");
  EXPECT_FALSE(RemoveMode);
}

TEST(SelectTarget, WriteProtectedDisketteIsScannedWithoutReport) {
  Row row{{"A:"}, kReturned, "A:\\", "", "A:\\", false, false, false, false};
  row.aReadOnly = true;
  {
    Rig rig(row);
    ASSERT_FALSE(rig.diskette.empty());
    EXPECT_EQ(rig.Run(1).code, kReturned);
    EXPECT_TRUE(NoReport);
    EXPECT_TRUE(WriteProtected);
  }
  row.aReadOnly = false;
  Rig rig(row);
  ASSERT_FALSE(rig.diskette.empty());
  const std::string before = test::ReadHostFile(rig.diskette);
  EXPECT_EQ(rig.Run(1).code, kReturned);
  EXPECT_FALSE(NoReport);
  EXPECT_FALSE(WriteProtected);
  // The test write put back exactly what it read.
  EXPECT_EQ(test::ReadHostFile(rig.diskette), before);
}

}  // namespace
}  // namespace kestrum
