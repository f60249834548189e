// The items a command line stands for: paths as given, and with --images the
// disk images below a folder.
#include "app/batch/items.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fat_test_support.h"
#include "tests/support/test_machine.h"

namespace kestrum::batch {
namespace {

using test::TempDir;

TEST(Items, ImagesBelowAFolderAreFoundInNameOrder) {
  TempDir dir;
  dir.Write("set/b/disk2.img", test::FormattedFatVolume(2880));
  dir.Write("set/a/deeper/part.bin", test::FormattedFatVolume(8192, 0xF8));  // larger: a partition
  dir.Write("set/a/readme.txt", "not an image");
  dir.Write("set/c.IMA", test::FormattedFatVolume(1440));
  dir.Mkdir("set/empty");
  // Followed, these two links would add /link.img and /loop/disk2.img, second names for images
  // already in the set.
  std::filesystem::create_symlink(dir.path() / "set/c.IMA", dir.path() / "set/link.img");
  std::filesystem::create_directory_symlink(dir.path() / "set/b", dir.path() / "set/loop");

  const std::string set = (dir.path() / "set").string();
  const std::vector<Item> items = DiscoverItems({set}, true);
  std::vector<std::pair<std::string, ItemKind>> got;
  // Cutting off the temporary folder's path leaves names that are the same on every run.
  for (const Item& item : items) got.emplace_back(item.given.substr(set.size()), item.kind);
  // Sorted by path, not in the order written above: b/disk2.img was made first but comes second.
  const std::vector<std::pair<std::string, ItemKind>> want = {
      {"/a/deeper/part.bin", ItemKind::kPartition},
      {"/b/disk2.img", ItemKind::kDiskette},
      {"/c.IMA", ItemKind::kDiskette},
  };
  EXPECT_EQ(got, want);
  // The folder was given as an absolute path, so what is found below it needs no further
  // resolving.
  for (const Item& item : items) EXPECT_EQ(item.absolute, item.given);

  // The rest is passed over, each with its record; links are not followed.
  const Discovery found = Discover({set, (dir.path() / "set/empty").string()}, true);
  // Just the text file: neither link leaves a record of its own.
  ASSERT_EQ(found.passedOver.size(), 1u);
  EXPECT_EQ(found.passedOver[0].path, set + "/a/readme.txt");
  // The text "not an image" is 12 bytes long.
  EXPECT_EQ(found.passedOver[0].size, 12u);
  EXPECT_FALSE(found.passedOver[0].notScanned);
  EXPECT_EQ(found.foldersWithoutImages, std::vector<std::string>{set + "/empty"});
  // Given as a folder item, the same folder counts its images.
  EXPECT_EQ(CountOpenableBelow(set).images, 3);
}

TEST(Items, EachPathIsOneItemInTheOrderGiven) {
  TempDir dir;
  dir.Mkdir("folder");
  dir.Write("notes.txt", "text");
  dir.Write("d.img", test::FormattedFatVolume(720));
  const std::string base = dir.str();
  // The working directory belongs to the whole process, so it is kept here and put back at the end
  // for the tests that run after this one.
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(base);
  // A link that names itself can never be resolved, which gives the last item its reason.
  std::filesystem::create_symlink("loop", dir.path() / "loop");
  const std::vector<Item> items =
      DiscoverItems({"folder", "notes.txt", "missing", "/dev/null", "d.img", "loop"}, false);
  ASSERT_EQ(items.size(), 6u);
  // A readable file that holds no image is kNotImage; a missing path, a device and an endless link
  // are kUnusable.
  const std::vector<ItemKind> kinds = {ItemKind::kFolder,   ItemKind::kNotImage,
                                       ItemKind::kUnusable, ItemKind::kUnusable,
                                       ItemKind::kDiskette, ItemKind::kUnusable};
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].kind, kinds[i]) << items[i].given;
    // Only the folder (0) and the diskette (4) can be scanned, so only they carry no reason.
    EXPECT_EQ(items[i].why.empty(), i == 0 || i == 4) << items[i].given << ": " << items[i].why;
  }
  EXPECT_EQ(items[2].why, "no such file or folder");
  EXPECT_EQ(items[5].why, "too many levels of links");
  // Given as typed; handed to the child as an absolute path.
  EXPECT_EQ(items[0].given, "folder");
  EXPECT_EQ(items[0].absolute, base + "/folder");
  std::filesystem::current_path(was);
}

TEST(Items, RemoveModeScansAnImageOnceWhateverItsPath) {
  TempDir dir;
  const std::string image = dir.Write("set/d.img", test::FormattedFatVolume(2880)).string();
  // A hard link is the same file under an unrelated path, so comparing path names would not find
  // the repeat.
  std::filesystem::create_hard_link(image, dir.path() / "other.img");
  // Each argument yields one item: the image itself, the same image found below its folder, and
  // the hard link.
  std::vector<Item> items = DiscoverItems(
      {image, (dir.path() / "set").string(), (dir.path() / "other.img").string()}, true);
  ASSERT_EQ(items.size(), 3u);
  // Works on the list in place: the first item of an image keeps its kind, later ones stay in the
  // list but turn unusable, with a reason naming the first.
  RefuseRepeatedImages(items);
  EXPECT_EQ(items[0].kind, ItemKind::kDiskette);
  for (size_t i : {1, 2}) {
    EXPECT_EQ(items[i].kind, ItemKind::kUnusable) << items[i].given;
    EXPECT_EQ(items[i].why, "the same image as " + image + ", which remove mode scans once");
  }
  // A folder given twice is left alone: a host drive's renames never damage it.
  const std::string folder = dir.Mkdir("folder").string();
  // With false the folder stays one item instead of being searched for images.
  std::vector<Item> folders = DiscoverItems({folder, folder}, false);
  RefuseRepeatedImages(folders);
  EXPECT_EQ(folders[1].kind, ItemKind::kFolder);
}

}  // namespace
}  // namespace kestrum::batch
