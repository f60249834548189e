// Telling disk images from other files as the machine takes them (images
// made by mkfs.fat, sfdisk and the formats' tools), and the child runs each
// kind of item gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/batch/child_command.h"
#include "app/batch/image_kind.h"
#include "tests/support/fat_test_support.h"
#include "tests/support/kestrum_binary.h"
#include "tests/support/required_tools.h"
#include "tests/support/test_machine.h"

namespace kestrum::batch {
namespace {

namespace fs = std::filesystem;
using test::Quote;
using test::Shell;

struct KindCase {
  const char* file;
  const char* make;  // shell command run in the test's folder
  ItemKind kind;
  int fatPartitions;
  const char* why;  // kNotImage: part of the reason
};

// A disk of a FAT16 and a FAT12 partition, or of one NTFS-typed partition.
const char* kTwoPartitions =
    "truncate -s 20M two.img && printf 'start=2048, size=32768, type=06\\n"
    "start=34816, size=4096, type=01\\n' | sfdisk -q two.img && "
    "mkfs.fat -F 16 --offset=2048 two.img 16384 && mkfs.fat -F 12 --offset=34816 two.img 2048";
const char* kNtfsOnly =
    "truncate -s 8M ntfs.img && echo 'start=2048, type=07' | sfdisk -q ntfs.img";

const std::vector<KindCase> kKinds = {
    {"d144.img", "mkfs.fat -C -F 12 d144.img 1440", ItemKind::kDiskette, 0, ""},
    {"d360.img", "mkfs.fat -C -F 12 d360.img 360", ItemKind::kDiskette, 0, ""},
    {"odd.img", "mkfs.fat -C -F 12 odd.img 400", ItemKind::kDiskette, 0, ""},
    {"part.img", "mkfs.fat -C -F 16 part.img 16384", ItemKind::kPartition, 0, ""},
    {"two.img", kTwoPartitions, ItemKind::kDisk, 2, ""},
    {"ntfs.img", kNtfsOnly, ItemKind::kNotImage, 0, "no DOS FAT partition (types 07h)"},
    // A parameter block of 256-byte sectors, which the FAT driver refuses.
    {"s256.img",
     "mkfs.fat -C -F 12 s256.img 2048 && printf '\\000\\001' | "
     "dd of=s256.img bs=1 seek=11 conv=notrunc",
     ItemKind::kNotImage, 0, "a boot sector that the FAT driver cannot use: bytes per sector 256"},
    {"blank.img", "truncate -s 1440K blank.img", ItemKind::kNotImage, 0, "a blank image"},
    {"junk.img", "head -c 1474560 /dev/zero | tr '\\000' Z > junk.img", ItemKind::kNotImage, 0,
     "the size of a diskette, but its first sector is no boot sector"},
    {"a.zip", "echo data > d.txt && zip -q a.zip d.txt", ItemKind::kNotImage, 0,
     "a zip archive, not a disk image"},
    {"d.qcow2", "qemu-img create -f qcow2 d.qcow2 10M", ItemKind::kNotImage, 0,
     "a qcow2 disk image holding no usable DOS disk"},
    {"notes.txt", "echo notes > notes.txt", ItemKind::kNotImage, 0, "shorter than one sector"},
};

class ImageKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    KESTRUM_REQUIRE_TOOLS("mkfs.fat", "sfdisk", "truncate", "zip", "qemu-img");
    for (const KindCase& c : kKinds) {
      ASSERT_EQ(Shell("cd " + Quote(dir_.str()) + " && (" + c.make + ") >/dev/null 2>&1"), 0)
          << c.make;
    }
  }
  std::string PathOf(const std::string& file) const { return (dir_.path() / file).string(); }
  test::TempDir dir_;
};

TEST_F(ImageKinds, FilesAreTakenAsTheMachineTakesThem) {
  for (const KindCase& c : kKinds) {
    const ImageKind got = ClassifyImageFile(PathOf(c.file));
    EXPECT_EQ(got.kind, c.kind) << c.file << ": " << got.why;
    EXPECT_EQ(got.fatPartitions, c.fatPartitions) << c.file;
    EXPECT_NE(got.why.find(c.why), std::string::npos) << c.file << ": " << got.why;
    EXPECT_EQ(got.size, fs::file_size(PathOf(c.file))) << c.file;
  }
}

// What the batch takes for an image, a run mounts; what it passes over, a
// run refuses (status 65). A FAT32 volume is on either side, as the FAT
// driver takes it.
TEST_F(ImageKinds, BatchAndRunAgree) {
  KESTRUM_REQUIRE_TOOLS("mkfs.fat");
  ASSERT_EQ(Shell("mkfs.fat -C -F 32 " + Quote(PathOf("f32.img")) + " 40960 >/dev/null 2>&1"), 0);
  std::vector<std::string> files = {"f32.img"};
  for (const KindCase& c : kKinds) files.push_back(c.file);
  ChildOptions options;
  options.program = KESTRUM_BINARY;
  for (const std::string& file : files) {
    const ImageKind kind = ClassifyImageFile(PathOf(file));
    // A container is no image, and a run opens it as a drive of its own
    // (container_runs_test.cpp).
    if (kind.format == "zip") continue;
    Item item{file, PathOf(file), kind.kind, kind.fatPartitions, kind.why};
    if (item.kind == ItemKind::kNotImage) item.kind = ItemKind::kPartition;  // tried as C:
    std::string why;
    const std::vector<ChildRun> runs = ChildRuns(item, options, why);
    ASSERT_FALSE(runs.empty()) << file << ": " << why;
    const std::vector<std::string> args(runs.front().argv.begin() + 1, runs.front().argv.end());
    const test::BinaryRun run = test::RunKestrum(dir_, args);
    if (kind.kind == ItemKind::kNotImage) {
      EXPECT_EQ(run.status, 65) << file << " passed over, but a run took it: " << run.err;
    } else {
      EXPECT_LE(run.status, 2) << file << " taken for an image, but a run refused it: " << run.err;
    }
  }
}

// A single run names the format of what it refuses.
TEST_F(ImageKinds, RunRefusalsNameTheFormat) {
  for (const auto& [args, said] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--drive", "C=" + PathOf("d.qcow2") + ",ro"}, "is a qcow2 disk image"},
           {{"--drive", "A=" + PathOf("blank.img") + ",ro"}, "is a blank image (all zeros)"},
           {{"--hdd", "0=" + PathOf("a.zip") + ",ro"}, "is a zip archive, not a disk image"},
           {{"--drive", "A=" + PathOf("junk.img") + ",ro"},
            "is not a disk image: its first sector is neither a boot sector nor a partition table"},
       }) {
    std::vector<std::string> full = {"--headless"};
    full.insert(full.end(), args.begin(), args.end());
    full.push_back("/COMP");
    const test::BinaryRun run = test::RunKestrum(dir_, full);
    EXPECT_EQ(run.status, 65) << args[1];
    EXPECT_NE(run.err.find(said), std::string::npos) << args[1] << ": " << run.err;
    EXPECT_EQ(run.err.find("bytes per sector"), std::string::npos) << run.err;
  }
}

// Read-only: every drive is given with ,ro and nothing else is asked of
// the program; remove mode drops the flag and adds /R.
TEST(ChildRuns, EachKindGetsItsDriveAndTarget) {
  struct Case {
    ItemKind kind;
    int partitions;
    std::vector<std::pair<std::string, std::string>> runs;  // drive argument, target
  };
  // A disk with a partition count of 0 still gets one run on C:, while a count of 2 gives two runs
  // of the same image, one for C: and one for D:.
  const std::vector<Case> cases = {
      {ItemKind::kFolder, 0, {{"--drive=C=/x/it,ro", "C:\\"}}},
      {ItemKind::kDiskette, 0, {{"--drive=A=/x/it,ro", "A:\\"}}},
      {ItemKind::kPartition, 0, {{"--drive=C=/x/it,ro", "C:\\"}}},
      {ItemKind::kDisk, 0, {{"--hdd=0=/x/it,ro", "C:\\"}}},
      {ItemKind::kDisk, 2, {{"--hdd=0=/x/it,ro", "C:\\"}, {"--hdd=0=/x/it,ro", "D:\\"}}},
  };
  ChildOptions options;
  options.program = "/bin/kestrum";
  for (const Case& c : cases) {
    // The name and the path differ, so the expected arguments show that the path is what the child
    // gets.
    Item item{"it", "/x/it", c.kind, c.partitions, ""};
    std::string why;
    const std::vector<ChildRun> runs = ChildRuns(item, options, why);
    ASSERT_EQ(runs.size(), c.runs.size()) << static_cast<int>(c.kind);
    for (size_t i = 0; i < runs.size(); ++i) {
      const std::vector<std::string>& a = runs[i].argv;
      EXPECT_EQ(a.front(), "/bin/kestrum");
      // The order at the end matters: drive argument, then "--", then the target. The options
      // checked below may stand anywhere.
      const std::vector<std::string> tail(a.end() - 3, a.end());
      EXPECT_EQ(tail, (std::vector<std::string>{c.runs[i].first, "--", c.runs[i].second}));
      for (const char* needed : {"--headless", "--unattended", "--findings"}) {
        EXPECT_NE(std::find(a.begin(), a.end(), needed), a.end()) << needed;
      }
    }
  }

  options.removeAll = true;
  std::string why;
  const Item folder{"it", "/x/it", ItemKind::kFolder, 0, ""};
  const std::vector<std::string> a = ChildRuns(folder, options, why).at(0).argv;
  // Four arguments now, because /R follows the target.
  const std::vector<std::string> tail(a.end() - 4, a.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"--drive=C=/x/it", "--", "C:\\", "/R"}));
  EXPECT_NE(std::find(a.begin(), a.end(), "--remove-all"), a.end());
}

TEST(ChildRuns, WhatCannotBeHandedOverSaysWhy) {
  ChildOptions options;
  options.program = "/bin/kestrum";
  const std::vector<Item> items = {
      {"notes.txt", "/x/notes.txt", ItemKind::kNotImage, 0, "not a disk image"},
      // A path may hold commas, but not end in what a drive option reads as its flags.
      {"a,ro", "/x/a,ro", ItemKind::kDiskette, 0, ""},
      {"a,b,remote,subst", "/x/a,b,remote,subst", ItemKind::kFolder, 0, ""},
  };
  for (const Item& item : items) {
    std::string why;
    EXPECT_TRUE(ChildRuns(item, options, why).empty()) << item.given;
    EXPECT_FALSE(why.empty()) << item.given;
  }
  std::string why;
  const Item comma{"Game, The (1991).img", "/x/Game, The (1991).img", ItemKind::kDiskette, 0, ""};
  const std::vector<ChildRun> runs = ChildRuns(comma, options, why);
  ASSERT_EQ(runs.size(), 1u) << why;
  EXPECT_NE(
      std::find(runs[0].argv.begin(), runs[0].argv.end(), "--drive=A=/x/Game, The (1991).img,ro"),
      runs[0].argv.end());
}

}  // namespace
}  // namespace kestrum::batch
