// The walk: entry classes, the order of directories, the mask through the
// tree, "-" and "/EX", and the keys polled during the walk.
#include "scan/walk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scan_test_support.h"

namespace kestrum {
namespace {

using test::LinesStartingWith;
using test::RunScan;
using test::SignatureFile;

TEST(WalkEntryClasses, ByAttributeByte) {
  struct Case {
    uint8_t attr;
    bool descend, examine, count;
  };
  // The rows follow from four bits. A file is examined when 08h, 10h and 40h are all clear, and
  // counted when 80h is clear as well. A directory is descended when 10h is set and 08h, 40h and
  // 80h are clear. The bits 07h and 20h change nothing: A7h is examined but not counted because of
  // 80h, while 37h is descended just like 10h.
  const Case cases[] = {
      {0x00, false, true, true},   {0x07, false, true, true},   {0x20, false, true, true},
      {0x27, false, true, true},   {0x80, false, true, false},  {0x87, false, true, false},
      {0xA0, false, true, false},  {0xA7, false, true, false},  {0x08, false, false, false},
      {0x28, false, false, false}, {0x40, false, false, false}, {0x47, false, false, false},
      {0x10, true, false, false},  {0x17, true, false, false},  {0x30, true, false, false},
      {0x37, true, false, false},  {0x18, false, false, false}, {0x50, false, false, false},
      {0x90, false, false, false}, {0xB0, false, false, false},
  };
  for (const Case& c : cases) {
    // The cast to int makes the byte print as a hex number instead of a character.
    SCOPED_TRACE(testing::Message() << "attr " << std::hex << int{c.attr});
    EXPECT_EQ(IsDirectoryToDescend("SUB", c.attr), c.descend);
    EXPECT_EQ(IsFileToExamine(c.attr), c.examine);
    EXPECT_EQ(IsFileToCount(c.attr), c.count);
  }
  // Names beginning with "." are never descended.
  EXPECT_FALSE(IsDirectoryToDescend(".", 0x10));
  // The attribute 10h alone would allow a descent, so the name decides here. Following "." or ".."
  // would lead back into a directory already being walked.
  EXPECT_FALSE(IsDirectoryToDescend("..", 0x10));
  EXPECT_FALSE(IsDirectoryToDescend(".HIDDEN", 0x10));
}

TEST(WalkOrder, TopFilesFirstThenSubdirectoriesInPostOrder) {
  test::TestMachine tm;
  tm.cDrive.Mkdir("A/B");
  tm.cDrive.Mkdir("D");
  const test::ScanRun run = RunScan(tm, {"C:\\"}, "");
  EXPECT_EQ(run.code, 0);
  // B is reported before its parent A, while the root, as the target, comes ahead of everything
  // below it. Directories without files get a line too.
  EXPECT_EQ(LinesStartingWith(run.lines, "Scanning "),
            (std::vector<std::string>{"Scanning C:\\", "Scanning C:\\A\\B", "Scanning C:\\A",
                                      "Scanning C:\\D"}));
}

TEST(WalkOrder, SubdirectoryTargetEndsAtItsOwnDirectory) {
  test::TestMachine tm;
  tm.cDrive.Mkdir("WORK/X/Y");
  tm.cDrive.Mkdir("OTHER");
  const test::ScanRun run = RunScan(tm, {"C:\\WORK\\"}, "");
  EXPECT_EQ(run.code, 0);
  // The target's trailing backslash is gone from the report, WORK is not repeated after its
  // subdirectories, and its sibling OTHER does not appear.
  EXPECT_EQ(LinesStartingWith(run.lines, "Scanning "),
            (std::vector<std::string>{"Scanning C:\\WORK", "Scanning C:\\WORK\\X\\Y",
                                      "Scanning C:\\WORK\\X"}));
}

TEST(WalkOrder, LinkToAFolderOfTheDriveIsNoSecondCopyOfIt) {
  test::TestMachine tm;
  tm.cDrive.Write("SUB/SICK.COM", test::SignatureFile(1000, 2300));
  std::filesystem::create_symlink("SUB", tm.cDrive.path() / "LINK");
  // Link targets are relative to the folder holding the link, so UP points back at the drive's
  // root. If it were followed, the walk would enter SUB again from inside itself.
  std::filesystem::create_symlink("..", tm.cDrive.path() / "SUB/UP");
  const test::ScanRun run = RunScan(tm, {"C:\\"}, "n");
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(LinesStartingWith(run.lines, "Scanning "),
            (std::vector<std::string>{"Scanning C:\\", "Scanning C:\\SUB"}));
  // Following LINK would report the same file a second time.
  EXPECT_EQ(LinesStartingWith(run.lines, "SICK.COM").size(), 1u) << run.console;
}

struct SelectionCase {
  const char* what;
  std::vector<std::string> args;
  std::vector<std::string> found;  // the result lines' file names, sorted
  // Kept in walk order, not sorted, so the comparison also checks that S\T comes before S.
  std::vector<std::string> scanned;
};

// Carriers with COM and non-COM names in the root and below; which of them a
// target and its options reach.
TEST(WalkSelection, MaskTopOnlyAndExecutablesOnly) {
  // A mask or /EX narrows the files but not the directories visited, so those rows list the same
  // "Scanning" lines as the whole drive. Only "-" shortens that list: with *.BIN it leaves out
  // SUB.BIN, which matches the mask but lies in S.
  const SelectionCase cases[] = {
      {"the whole drive",
       {"C:\\"},
       {"BIN.BIN", "DEEP.COM", "SUB.BIN", "SUB.COM", "TOP.COM"},
       {"Scanning C:\\", "Scanning C:\\S\\T", "Scanning C:\\S"}},
      {"a mask is searched through the tree",
       {"C:\\*.COM"},
       {"DEEP.COM", "SUB.COM", "TOP.COM"},
       {"Scanning C:\\", "Scanning C:\\S\\T", "Scanning C:\\S"}},
      {"- keeps to the top directory", {"C:\\", "-"}, {"BIN.BIN", "TOP.COM"}, {"Scanning C:\\"}},
      {"- with a mask", {"C:\\*.BIN", "-"}, {"BIN.BIN"}, {"Scanning C:\\"}},
      {"/EX examines executables only",
       {"C:\\", "/EX"},
       {"DEEP.COM", "SUB.COM", "TOP.COM"},
       {"Scanning C:\\", "Scanning C:\\S\\T", "Scanning C:\\S"}},
  };
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::TestMachine tm;
    // All five files carry the signature, so a name missing from the findings means the file was
    // not selected.
    tm.cDrive.Write("TOP.COM", SignatureFile(1000, 2300));
    tm.cDrive.Write("BIN.BIN", SignatureFile(1000, 2300));
    tm.cDrive.Write("S/SUB.COM", SignatureFile(1000, 2300));
    tm.cDrive.Write("S/SUB.BIN", SignatureFile(1000, 2300));
    tm.cDrive.Write("S/T/DEEP.COM", SignatureFile(1000, 2300));
    const test::ScanRun run = RunScan(tm, c.args, "n");
    EXPECT_EQ(run.code, 0);
    std::vector<std::string> found;
    for (const std::string& line : run.lines) {
      const size_t at = line.find(", is infected by Big Morlap.");
      if (at != std::string::npos) found.push_back(line.substr(0, at));
    }
    // The walk meets DEEP.COM before SUB.COM, while the expected names are in alphabetical order.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(LinesStartingWith(run.lines, "Scanning "), c.scanned);
  }
}

TEST(WalkKeys, EscQuitsWithCodeOneAndSpacePausesUntilSpaceOrEsc) {
  struct Case {
    const char* keys;
    int code;
  };
  // Esc gives code 1 during the walk but 0 inside a pause, where it only ends the pause and the
  // walk runs to its end.
  const Case cases[] = {
      {"~Esc", 1},
      {"~right", 1},
      {"~Space Space", 0},
      {"~Space Esc", 0},  // Esc inside the pause only resumes
      {"~Space Enter Space", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    test::TestMachine tm;
    for (int i = 0; i < 4; ++i) tm.cDrive.Write("D/F" + std::to_string(i) + ".TXT", "x");
    tm.cDrive.Write("D/BIG.DAT", test::PlainFile(200));
    std::string keys = c.keys;
    // The short form in the table stands for a right click, which quits like Esc when no pause is
    // on.
    if (keys == "~right") keys = "~click:right";
    // A subdirectory target gets no count before the walk, so the keys act on the walk itself and
    // cannot be taken as abandoning a count.
    const test::ScanRun run = RunScan(tm, {"C:\\D"}, keys);
    EXPECT_EQ(run.code, c.code);
  }
}

}  // namespace
}  // namespace kestrum
