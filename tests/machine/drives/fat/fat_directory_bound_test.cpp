// A volume with many more folders than the driver holds directories of: what
// is written through folders let go and read again reads back whole, and
// the volume stays clean.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "machine/disk/image_device.h"
#include "machine/drives/fat/fat_boot.h"
#include "machine/drives/fat/fat_context.h"
#include "tests/support/fat_test_support.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

std::string Names(machine::Drive& drive, const std::string& folder) {
  return ListingText(drive, folder, true);
}

// Where the tools put the FATs and the data of `image`, read by the driver's
// own check of its boot sector.
machine::fat::VolumeLayout LayoutOf(const std::string& image) {
  const std::string boot = PeekBytes(image, 0, 512);
  std::string why;
  const auto layout = machine::fat::ParseBootSector(reinterpret_cast<const uint8_t*>(boot.data()),
                                                    std::filesystem::file_size(image), why);
  if (!layout) throw std::runtime_error("not a FAT volume: " + why);
  return *layout;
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

// The tidy-up before the first change reads every directory of a volume that
// the tools filled (those held already, the others from the disk, keeping
// some): the cluster a cut-off run left behind is given back and nothing
// that a file in any folder owns, and the walk after it reads every folder.
TEST(FatDirectoryBound, TheTidyUpOverMoreFoldersThanTheBoundGivesBackOnlyTheLeftover) {
  TempDir dir;
  const std::string image = (dir.path() / "disk.img").string();
  MakeFatImage(image, 16384, 16);
  const int folders = static_cast<int>(machine::fat::FatContext::kMaxDirectories) + 60;
  ASSERT_EQ(CopyFoldersToImage((dir.path() / "tree").string(), image, folders,
                               [](int i) { return "first " + std::to_string(i); }),
            0);
  // A cluster taken that no entry reaches, in both FATs, as a cut-off run
  // leaves it: the last cluster of the volume.
  const machine::fat::VolumeLayout layout = LayoutOf(image);
  const uint64_t fatStart = uint64_t{layout.firstFatSector} * layout.bytesPerSector;
  const uint64_t fatBytes = uint64_t{layout.sectorsPerFat} * layout.bytesPerSector;
  const uint32_t last = layout.clusterCount + 1;
  ASSERT_EQ(PeekBytes(image, fatStart + last * 2, 2), std::string(2, '\0'));
  for (int copy = 0; copy < 2; ++copy) {
    PokeBytes(image, fatStart + copy * fatBytes + last * 2, "\xFF\xFF");
  }
  ASSERT_FALSE(FsckClean(image));

  const auto path = [](int i, const char* leaf) { return "\\S" + std::to_string(i) + "\\" + leaf; };
  {
    const auto drive = MountFatImage(image);
    std::string bytes;
    for (int i = 0; i < folders; i += 3) ASSERT_EQ(ReadWhole(*drive, path(i, "A.COM"), bytes), 0);
    ASSERT_EQ(WriteWhole(*drive, "\\NEW.COM", "new"), 0);  // the first change: the tidy-up
    for (int i = 0; i < folders; ++i) {
      ASSERT_EQ(ReadWhole(*drive, path(i, "A.COM"), bytes), 0) << i;
      EXPECT_EQ(bytes, "first " + std::to_string(i));
      ASSERT_EQ(WriteWhole(*drive, path(i, "B.COM"), "second " + std::to_string(i)), 0) << i;
    }
  }
  std::string report;
  EXPECT_TRUE(FsckClean(image, &report)) << report;
  const auto again = MountFatImage(image, true);
  for (int i = 0; i < folders; ++i) {
    std::string bytes;
    ASSERT_EQ(ReadWhole(*again, path(i, "A.COM"), bytes), 0) << i;
    EXPECT_EQ(bytes, "first " + std::to_string(i));
    ASSERT_EQ(ReadWhole(*again, path(i, "B.COM"), bytes), 0) << i;
    EXPECT_EQ(bytes, "second " + std::to_string(i));
  }
}

// Folders of one 64 KB cluster each, every entry after the file a deleted
// one (no never-used entry ends them: all of each is held): fewer of them
// than the count of directories held fill the bytes held, which stay within
// their bound while every folder is walked to and its file found, twice over.
TEST(FatDirectoryBound, LongDirectoriesAreHeldWithinTheBytesBound) {
  TempDir dir;
  const std::string image = (dir.path() / "disk.img").string();
  ASSERT_EQ(Shell("mkfs.fat -C -F 12 -S 4096 -s 16 " + Quote(image) + " 32768 >/dev/null"), 0);
  using machine::fat::FatContext;
  const size_t clusterBytes = 16 * 4096;
  const int folders = 160;
  ASSERT_GT(folders * clusterBytes, FatContext::kMaxHeldBytes);
  ASSERT_LT(static_cast<size_t>(folders), FatContext::kMaxDirectories);
  ASSERT_EQ(CopyFoldersToImage((dir.path() / "tree").string(), image, folders,
                               [](int i) { return std::string(static_cast<size_t>(i), 'a'); }),
            0);
  const machine::fat::VolumeLayout layout = LayoutOf(image);
  const uint64_t data = uint64_t{layout.firstDataSector} * layout.bytesPerSector;
  std::string deleted(32, '\0');
  deleted.replace(0, 12,
                  "\xE5"
                  "ELETED COM\x20");
  for (int i = 0; i < folders; ++i) {
    std::string name11 = "S" + std::to_string(i);
    name11.resize(11, ' ');
    const uint64_t file = EntryOffset(image, "A       COM", name11);
    const uint64_t rest = clusterBytes - (file - data) % clusterBytes - 32;
    std::string fill;
    for (uint64_t at = 0; at < rest; at += 32) fill += deleted;
    PokeBytes(image, file + 32, fill);
  }

  std::string why;
  auto device =
      std::make_shared<machine::ImageDevice>(std::make_shared<machine::ImageFile>(image, true));
  auto volume = machine::fat::FatVolume::Mount(device, why);
  ASSERT_TRUE(volume) << why;
  FatContext context(std::move(volume), {});
  // Besides the bound: the root, the last walk's folder and the one in hand.
  const size_t inUse = 16 * 1024 + 2 * clusterBytes;
  for (const bool backwards : {false, true}) {
    for (int n = 0; n < folders; ++n) {
      const int i = backwards ? folders - 1 - n : n;
      std::shared_ptr<machine::fat::Directory> folder;
      ASSERT_EQ(context.WalkPath("\\S" + std::to_string(i), folder), 0) << i;
      const machine::fat::FatEntry* file = folder->Find("A.COM");
      ASSERT_NE(file, nullptr) << i;
      EXPECT_EQ(file->info.size, static_cast<uint32_t>(i));
      EXPECT_LE(context.HeldBytes(), FatContext::kMaxHeldBytes + inUse) << i;
    }
  }
}

}  // namespace
}  // namespace kestrum::test
