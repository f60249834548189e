// A directory is held only through the sector of its first never-used entry.
// Entries made past that sector go into the directory's own free slots (it
// does not grow by a cluster), and read back on this mount and the next.
#include <gtest/gtest.h>

#include "tests/support/fat_test_support.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

std::string Names(machine::Drive& drive, const std::string& folder) {
  return ListingText(drive, folder);
}

TEST(FatDirectoryTail, EntriesMadePastTheFirstSectorGoIntoTheFoldersOwnFreeSlots) {
  TempDir dir;
  const std::string image = (dir.path() / "disk.img").string();
  MakeFatImage(image, 16384, 16);
  ASSERT_GE(static_cast<uint8_t>(PeekBytes(image, 13, 1)[0]), 2) << "a cluster of one sector";
  std::string expected = ". .. ";
  {
    const auto drive = MountFatImage(image);
    ASSERT_EQ(drive->MakeDirectory("\\SUB"), 0);
    // ".", ".." and 13 files: the first never-used entry is the last one of
    // the folder's first sector.
    for (int i = 0; i < 13; ++i) {
      const std::string name = "F" + std::to_string(i) + ".COM";
      ASSERT_EQ(WriteWhole(*drive, "\\SUB\\" + name, "f"), 0);
      expected += name + " ";
    }
  }
  const auto drive = MountFatImage(image);  // holds SUB's first sector only
  ASSERT_EQ(Names(*drive, "\\SUB"), expected);
  machine::DiskSpace before, after;
  ASSERT_EQ(drive->FreeSpace(before), 0);
  for (const char* name : {"X.COM", "Y.COM", "Z.COM"}) {
    ASSERT_EQ(WriteWhole(*drive, std::string("\\SUB\\") + name, "x"), 0) << name;
    expected += std::string(name) + " ";
  }
  ASSERT_EQ(drive->FreeSpace(after), 0);
  EXPECT_EQ(before.freeClusters - after.freeClusters, 3) << "the folder grew";
  EXPECT_EQ(Names(*drive, "\\SUB"), expected);
  const auto fresh = MountFatImage(image, true);
  EXPECT_EQ(Names(*fresh, "\\SUB"), expected);
  std::string bytes;
  EXPECT_EQ(ReadWhole(*fresh, "\\SUB\\Z.COM", bytes), 0);
  EXPECT_EQ(bytes, "x");
  std::string report;
  EXPECT_TRUE(FsckClean(image, &report)) << report;
}

}  // namespace
}  // namespace kestrum::test
