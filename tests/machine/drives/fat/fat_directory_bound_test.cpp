// A volume with many more folders than the driver holds directories of: what
// is written through folders let go and read again reads back whole, and
// the volume stays clean.
#include <gtest/gtest.h>

#include "machine/drives/fat/fat_context.h"
#include "tests/support/fat_test_support.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

std::string Names(machine::Drive& drive, const std::string& folder) {
  std::shared_ptr<const machine::DirListing> listing;
  if (drive.List(folder, listing) != 0) return "<no listing>";
  std::string out;
  for (const auto& e : listing->entries) out += e.name + ":" + std::to_string(e.size) + " ";
  return out;
}

TEST(FatDirectoryBound, FoldersBeyondTheBoundKeepWhatIsWrittenThroughThem) {
  TempDir dir;
  const std::string image = (dir.path() / "disk.img").string();
  MakeFatImage(image, 16384, 16);
  const int folders = static_cast<int>(machine::fat::FatContext::kMaxDirectories) + 90;
  const auto path = [](int i, const char* leaf) {
    return "\\TREE\\S" + std::to_string(i) + "\\" + leaf;
  };
  {
    const auto drive = MountFatImage(image);
    ASSERT_EQ(drive->MakeDirectory("\\TREE"), 0);
    for (int i = 0; i < folders; ++i) {
      ASSERT_EQ(drive->MakeDirectory("\\TREE\\S" + std::to_string(i)), 0) << i;
      ASSERT_EQ(WriteWhole(*drive, path(i, "A.COM"), "first " + std::to_string(i)), 0) << i;
    }
    // Every folder again, in the same order: those let go are read anew
    // and take a second file and a longer first one.
    for (int i = 0; i < folders; ++i) {
      std::string bytes;
      ASSERT_EQ(ReadWhole(*drive, path(i, "A.COM"), bytes), 0) << i;
      EXPECT_EQ(bytes, "first " + std::to_string(i));
      ASSERT_EQ(WriteWhole(*drive, path(i, "A.COM"), "second " + std::to_string(i)), 0) << i;
      ASSERT_EQ(WriteWhole(*drive, path(i, "B.COM"), std::string(600, 'b')), 0) << i;
    }
    const auto fresh = MountFatImage(image);
    for (int i = 0; i < folders; i += 37) {
      const std::string folder = "\\TREE\\S" + std::to_string(i);
      EXPECT_EQ(Names(*drive, folder), Names(*fresh, folder)) << folder;
    }
  }
  const auto again = MountFatImage(image);
  for (int i = 0; i < folders; ++i) {
    std::string bytes;
    ASSERT_EQ(ReadWhole(*again, path(i, "A.COM"), bytes), 0) << i;
    EXPECT_EQ(bytes, "second " + std::to_string(i));
    ASSERT_EQ(ReadWhole(*again, path(i, "B.COM"), bytes), 0) << i;
    EXPECT_EQ(bytes, std::string(600, 'b'));
  }
  std::string report;
  EXPECT_TRUE(FsckClean(image, &report)) << report;
}

}  // namespace
}  // namespace kestrum::test
