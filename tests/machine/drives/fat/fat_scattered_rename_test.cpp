// A rename in a folder whose clusters lie apart, where a file's long-name
// slots and its short entry fall in two clusters and the rename is two
// writes: whichever write fails, the drive's answer matches the disk, the
// file keeps its long name unless it was renamed, and what a cut between the
// two leaves (slots that no longer belong to the entry) the next change
// puts right.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "machine/core/write_gate.h"
#include "tests/support/fat_test_support.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

namespace write_gate = machine::write_gate;

// Files of 3 entries each after "." and "..": the fifth one's two slots end
// the folder's first cluster (entries 14, 15) and its short entry starts the
// second, which a root file copied in between keeps apart from the first.
std::string ScatteredFolder(const TempDir& dir) {
  const std::string image = (dir.path() / "a.img").string();
  MakeFatImage(image, 1440, 12);
  const std::string staged = (dir.path() / "staged").string();
  { std::ofstream(staged, std::ios::binary) << "some bytes"; }
  Shell("mmd -i " + Quote(image) + " '::Long Folder'");
  for (int i = 1; i <= 6; ++i) {
    Shell("mcopy -i " + Quote(image) + " " + Quote(staged) + " '::Long Folder/Long Name " +
          std::to_string(i) + ".com'");
    Shell("mcopy -i " + Quote(image) + " " + Quote(staged) + " ::FILL" + std::to_string(i));
  }
  return image;
}

std::string Listing(const std::string& image) {
  return ShellOutput("mdir -i " + Quote(image) + " '::Long Folder'");
}

TEST(FatScatteredRename, EachFailingWriteLeavesTheDiskAsTheDriveSaid) {
  for (uint64_t failing : {1, 2}) {
    SCOPED_TRACE(failing);
    TempDir dir;
    const std::string image = ScatteredFolder(dir);
    auto drive = MountFatImage(image);
    // The first change of the drive tidies up first: made before the gate counts.
    ASSERT_EQ(drive->SetAttributes("\\FILL1", 0), 0);
    write_gate::Arm(0, failing, write_gate::FailKind::kIo);
    const machine::DosResult renamed =
        drive->Rename("\\LONGFO~1\\LONGNA~5.COM", "\\LONGFO~1\\LONGNA~5.KRX");
    write_gate::Arm(0, 0, write_gate::FailKind::kIo);
    // The program sets the attributes back under the name it believes in.
    drive->SetAttributes(renamed == 0 ? "\\LONGFO~1\\LONGNA~5.KRX" : "\\LONGFO~1\\LONGNA~5.COM", 0);
    drive.reset();
    const std::string listing = Listing(image);
    std::string report;
    FsckClean(image, &report);
    if (failing == 1) {
      // The entry's own sector goes first: its failure makes nothing.
      EXPECT_NE(renamed, 0);
      EXPECT_NE(listing.find("Long Name 5.com"), std::string::npos) << listing;
      EXPECT_EQ(listing.find("KRX"), std::string::npos) << listing;
      EXPECT_EQ(report.find("Wrong checksum"), std::string::npos) << report;
    } else {
      // The rename is made; the old slots are left over until the next change.
      EXPECT_EQ(renamed, 0);
      EXPECT_NE(listing.find("LONGNA~5 KRX"), std::string::npos) << listing;
      EXPECT_NE(report.find("Wrong checksum"), std::string::npos) << report;
      auto again = MountFatImage(image);
      ASSERT_EQ(again->SetAttributes("\\FILL2", 0), 0);
      again.reset();
      EXPECT_TRUE(FsckClean(image, &report)) << report;
      EXPECT_EQ(report.find("Wrong checksum"), std::string::npos) << report;
      EXPECT_NE(Listing(image).find("LONGNA~5 KRX"), std::string::npos);
    }
    // The neighbours keep their long names.
    EXPECT_NE(Listing(image).find("Long Name 4.com"), std::string::npos);
    EXPECT_NE(Listing(image).find("Long Name 6.com"), std::string::npos);
  }
}

}  // namespace
}  // namespace kestrum::test
