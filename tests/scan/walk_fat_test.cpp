// The walk over FAT images: entries classed by their real attribute bytes,
// and a write-protected diskette that is scanned without a piggyback test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "scan/program_state.h"
#include "tests/support/raw_fat_image.h"
#include "tests/support/required_tools.h"
#include "tests/support/scan_test_support.h"

namespace kestrum {
namespace {

// Gives back the raw status of std::system, so 0 means that the command ran and ended with 0.
// MTOOLS_SKIP_CHECK keeps mtools from refusing an image whose geometry it finds odd. The tools'
// own messages are thrown away.
int Shell(const std::string& command) {
  return std::system(("MTOOLS_SKIP_CHECK=1 " + command + " >/dev/null 2>&1").c_str());
}

// An image with a volume label, made by mkfs.fat and filled by mcopy.
std::string MakeImage(const test::TempDir& work, const std::string& name, int kb) {
  const std::string image = (work.path() / name).string();
  // The -C option makes the image file and fails if it is there already, so a name serves once per
  // work folder. The size is in KB: 1440 gives a diskette, 4096 a 4 MB disk.
  EXPECT_EQ(Shell("mkfs.fat -n KESTRUMVOL -C " + image + " " + std::to_string(kb)), 0);
  return image;
}

// Passes the bytes through one host file, "staged", which each call overwrites. The directory in
// dosPath must exist by then. The -o option lets mcopy replace a file without asking.
void Put(const test::TempDir& work, const std::string& image, const std::string& dosPath,
         const std::string& bytes) {
  const std::string host = (work.path() / "staged").string();
  work.Write("staged", bytes);
  EXPECT_EQ(Shell("mcopy -o -i " + image + " " + host + " ::" + dosPath), 0) << dosPath;
}

// Keeps what stands before the phrase in each line that has it, and sorts the names, so that the
// tests depend on no directory order. Expected lists must be in sorted order too.
std::vector<std::string> FoundNames(const std::vector<std::string>& lines) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    const size_t at = line.find(", is infected by Big Morlap.");
    if (at != std::string::npos) found.push_back(line.substr(0, at));
  }
  std::sort(found.begin(), found.end());
  return found;
}

TEST(WalkFat, HiddenSystemAndReadOnlyEntriesAreWalkedAndExamined) {
  KESTRUM_REQUIRE_TOOLS("mkfs.fat", "fsck.fat", "mcopy", "mmd", "mattrib");
  test::TempDir work;
  const std::string image = MakeImage(work, "c.img", 4096);
  ASSERT_EQ(Shell("mmd -i " + image + " ::/HID"), 0);
  Put(work, image, "/HID/DEEP.COM", test::SignatureFile(1000, 2300));
  Put(work, image, "/SYS.COM", test::SignatureFile(1000, 2300));
  Put(work, image, "/RO.COM", test::SignatureFile(1000, 2300));
  ASSERT_EQ(Shell("mattrib -i " + image + " +h ::/HID"), 0);
  ASSERT_EQ(Shell("mattrib -i " + image + " +h +s ::/SYS.COM"), 0);
  ASSERT_EQ(Shell("mattrib -i " + image + " +r ::/RO.COM"), 0);

  test::TestMachine tm;
  tm.config.drives.clear();
  // The image takes the place of the drives that the test machine starts with, so C: is this FAT
  // file system and nothing else.
  tm.config.drives.push_back(machine::DriveSpec{'C', {image}, false, false, false});
  const test::ScanRun run = test::RunScan(tm, {"C:\\"}, "n");
  EXPECT_EQ(run.code, 0) << run.console;
  EXPECT_EQ(FoundNames(run.lines), (std::vector<std::string>{"DEEP.COM", "RO.COM", "SYS.COM"}));
  // The second line shows that the hidden directory was entered, not just listed.
  EXPECT_EQ(test::LinesStartingWith(run.lines, "Scanning "),
            (std::vector<std::string>{"Scanning C:\\", "Scanning C:\\HID"}));
}

// Sets the attribute byte of the root's entry with this 11-byte name
// ("NAME    EXT"), as a disk editor would: mattrib cannot set bits 40h and 80h.
void PokeAttribute(const std::string& image, const std::string& name11, uint8_t attr) {
  const test::RawFatImage raw(image);
  // The name must be padded with blanks to 11 characters without a dot: "ODD" takes eight blanks,
  // "HIGH.COM" one between name and extension.
  raw.SetAttribute(raw.Entry(name11), attr);
}

TEST(WalkFat, HighAttributeBitsDecideWhatIsDescendedExaminedAndCounted) {
  KESTRUM_REQUIRE_TOOLS("mkfs.fat", "fsck.fat", "mcopy", "mmd", "mattrib");
  test::TempDir work;
  const std::string image = MakeImage(work, "c.img", 4096);
  ASSERT_EQ(Shell("mmd -i " + image + " ::/ODD"), 0);
  ASSERT_EQ(Shell("mmd -i " + image + " ::/NORM"), 0);
  Put(work, image, "/HIGH.COM", test::SignatureFile(1000, 2300));
  Put(work, image, "/DEV.COM", test::SignatureFile(1000, 2300));
  // This file matches the signature, so its name would turn up among the findings if the walk went
  // down into ODD.
  Put(work, image, "/ODD/INODD.COM", test::SignatureFile(1000, 2300));
  for (int i = 0; i < 40; ++i) {
    Put(work, image, "/NORM/F" + std::to_string(i) + ".COM", test::PlainFile(200));
  }
  Put(work, image, "/NORM/N.COM", test::SignatureFile(1000, 2300));
  // The attributes are changed last, so that mtools meets ordinary entries while it fills the
  // image. A0h is 80h + 20h and leaves 40h clear; 60h and 50h both have 40h set, the second
  // together with the directory bit 10h.
  PokeAttribute(image, "HIGH    COM", 0xA0);  // examined, not counted
  PokeAttribute(image, "DEV     COM", 0x60);  // passed over
  PokeAttribute(image, "ODD        ", 0x50);  // not descended

  test::TestMachine tm;
  tm.config.drives.clear();
  tm.config.drives.push_back(machine::DriveSpec{'C', {image}, false, false, false});
  const test::ScanRun run = test::RunScan(tm, {"C:\\"}, "n");
  EXPECT_EQ(run.code, 0) << run.console;
  EXPECT_EQ(FoundNames(run.lines), (std::vector<std::string>{"HIGH.COM", "N.COM"}));
  EXPECT_EQ(test::LinesStartingWith(run.lines, "Scanning "),
            (std::vector<std::string>{"Scanning C:\\", "Scanning C:\\NORM"}));
  // The count before the scan takes the 40 plain files and N.COM, 41 in all. The scan itself also
  // examines HIGH.COM, which makes 42. DEV.COM and INODD.COM are in neither number.
  EXPECT_EQ(FilesToProcess, 41);
  EXPECT_EQ(FilesProcessed, 42u);
  EXPECT_EQ(Shell("fsck.fat -n " + image), 0);
}

TEST(WalkFat, WriteProtectedDisketteIsScannedWithoutThePiggybackTest) {
  KESTRUM_REQUIRE_TOOLS("mkfs.fat", "fsck.fat", "mcopy", "mmd", "mattrib");
  // Both rounds have the same files and the same loss of free space; only the write protection
  // differs, so it alone must decide whether the alarm comes.
  for (const bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly ? "write-protected" : "writable");
    test::TempDir work;
    const std::string image = MakeImage(work, "a.img", 1440);
    for (int i = 0; i < 6; ++i) {
      Put(work, image, "/F" + std::to_string(i) + ".DAT", test::PlainFile(500));
    }
    Put(work, image, "/Z.COM", test::SignatureFile(1000, 2300));
    test::TestMachine tm;
    tm.config.drives.push_back(machine::DriveSpec{'A', {image}, readOnly, false, false});
    // Every file opened on A: takes free space, as a virus riding along would.
    tm.config.settings.leakBytes['A' - 'A'] = 600;
    const test::ScanRun run = test::RunScan(tm, {"A:"}, "n");
    const bool alarm =
        std::find(run.lines.begin(), run.lines.end(),
                  "Caution! Piggybacking detected, search halted!") != run.lines.end();
    EXPECT_EQ(alarm, !readOnly) << run.console;
    // The alarm halts the search and the program ends with 1. That is why the finding in Z.COM is
    // expected only in the write-protected round.
    EXPECT_EQ(run.code, readOnly ? 0 : 1) << run.console;
    if (readOnly) {
      EXPECT_EQ(FoundNames(run.lines), std::vector<std::string>{"Z.COM"});
      // Nothing is written to a write-protected diskette: no report.
      EXPECT_NE(Shell("mtype -i " + image + " ::/HALDOR.RPT"), 0);
    }
  }
}

}  // namespace
}  // namespace kestrum
