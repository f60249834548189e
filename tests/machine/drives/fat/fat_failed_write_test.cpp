// A FAT directory change whose sector write fails is not made later by the
// write of a neighbour in the same sector.
#include <gtest/gtest.h>

#include "machine/core/write_gate.h"
#include "tests/support/fat_test_support.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

namespace write_gate = machine::write_gate;

TEST(FatFailedWrite, AFailedRenameStaysUnmadeWhenItsSectorIsWrittenAgain) {
  TempDir dir;
  const std::string image = (dir.path() / "a.img").string();
  MakeFatImage(image, 1440, 12);
  auto drive = MountFatImage(image);
  ASSERT_EQ(WriteWhole(*drive, "\\A.COM", "a"), 0);
  ASSERT_EQ(WriteWhole(*drive, "\\B.COM", "b"), 0);
  write_gate::Arm(0, 1, write_gate::FailKind::kIo);
  EXPECT_NE(drive->Rename("\\A.COM", "\\A.KRX"), 0);
  write_gate::Arm(0, 0, write_gate::FailKind::kIo);
  machine::DirEntry entry;
  EXPECT_EQ(drive->Lookup("\\A.COM", entry), 0);
  ASSERT_EQ(drive->Rename("\\B.COM", "\\B.KRX"), 0);
  drive.reset();
  const std::string listing = ShellOutput("mdir -b -i " + Quote(image) + " ::");
  EXPECT_NE(listing.find("A.COM"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("A.KRX"), std::string::npos) << listing;
  EXPECT_NE(listing.find("B.KRX"), std::string::npos) << listing;
  std::string report;
  EXPECT_TRUE(FsckClean(image, &report)) << report;
}

}  // namespace
}  // namespace kestrum::test
