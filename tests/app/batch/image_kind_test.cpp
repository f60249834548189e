// Telling disk images from other files by size and first sector, and the
// child runs each kind of item gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/batch/child_command.h"
#include "app/batch/image_kind.h"

namespace kestrum::batch {
namespace {

using Sector = std::vector<uint8_t>;

// Builds 512-byte first sectors in memory and checks which kind ClassifyImage gives them, then
// checks the argument lists ChildRuns makes for items of a given kind. BootSector and
// PartitionTable supply the sectors, using Put16 and Put32 for little-endian fields, and a table
// of cases pairs them with a file size. The ChildRuns tests fill in their items by hand, so they
// touch no disk and do not depend on the classification.
void Put16(Sector& s, size_t at, uint16_t v) {
  s[at] = static_cast<uint8_t>(v);
  s[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(Sector& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A boot sector with a parameter block for a volume of `sectors` sectors.
Sector BootSector(uint32_t sectors, uint8_t media = 0xF0) {
  Sector s(512, 0);
  s[0] = 0xEB;
  s[1] = 0x3C;
  s[2] = 0x90;
  Put16(s, 11, 512);
  s[13] = 1;
  Put16(s, 14, 1);
  s[16] = 2;
  // The 16-bit count at 19 holds at most 65535. For 131072 sectors it would be cut to 0, so the
  // count goes into the 32-bit field at 32 and the short one stays zero.
  if (sectors < 65536) {
    Put16(s, 19, static_cast<uint16_t>(sectors));
  } else {
    Put32(s, 32, sectors);
  }
  s[21] = media;
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

// A master boot record with the given partition types, one after another.
Sector PartitionTable(const std::vector<uint8_t>& types, uint8_t boot = 0x80) {
  Sector s(512, 0);
  for (size_t i = 0; i < types.size(); ++i) {
    uint8_t* e = s.data() + 0x1BE + 16 * i;
    e[0] = i == 0 ? boot : 0;
    e[4] = types[i];
    // The start sector is stored at entry offset 8, low byte first. Entries start at 63, 20063 and
    // so on, which leaves no gap or overlap with the length of 20000 sectors (0x4E20) written
    // below.
    const uint32_t first = 63 + static_cast<uint32_t>(i) * 20000;
    for (int b = 0; b < 4; ++b) e[8 + b] = static_cast<uint8_t>(first >> (8 * b));
    e[12] = 0x20;
    e[13] = 0x4E;
  }
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

// One row of the table: the file size and sector handed in, and the kind and FAT partition count
// expected back. The label also becomes the test's name.
struct KindCase {
  const char* what;
  uint64_t size;
  Sector sector;
  ItemKind kind;
  int fatPartitions;
};

class ImageKindTable : public ::testing::TestWithParam<KindCase> {};

TEST_P(ImageKindTable, SizeAndFirstSectorGiveTheKind) {
  const KindCase& c = GetParam();
  const ImageKind got = ClassifyImage(c.size, c.sector.data(), c.sector.size());
  EXPECT_EQ(got.kind, c.kind) << c.what;
  EXPECT_EQ(got.fatPartitions, c.fatPartitions) << c.what;
  // A reason is expected exactly when the file is no image, so an accepted image must leave it
  // empty.
  EXPECT_EQ(got.why.empty(), c.kind != ItemKind::kNotImage) << c.what << ": " << got.why;
}

// Sizes and sector counts agree where a volume is meant to be whole: 200 * 1024 + 512 bytes are
// 401 sectors, and 8 MiB are 16384. A disk holding only type 0x0C is still a disk but counts 0 FAT
// partitions, while types 0x01 and 0x06 count 2.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ImageKindTable,
    ::testing::Values(
        KindCase{"1.44M diskette", 1474560, BootSector(2880), ItemKind::kDiskette, 0},
        KindCase{"360K diskette", 368640, BootSector(720, 0xFD), ItemKind::kDiskette, 0},
        // A damaged boot sector: its size still makes it a diskette.
        KindCase{"zeroed 1.44M", 1474560, Sector(512, 0), ItemKind::kDiskette, 0},
        KindCase{"odd-sized small volume", 200 * 1024 + 512, BootSector(401), ItemKind::kDiskette,
                 0},
        KindCase{"8M FAT16 partition", 8u << 20, BootSector(16384, 0xF8), ItemKind::kPartition, 0},
        KindCase{"FAT32-sized volume", 64u << 20, BootSector(131072, 0xF8), ItemKind::kPartition,
                 0},
        KindCase{"disk of FAT12 and FAT16", 40u << 20, PartitionTable({0x01, 0x06}),
                 ItemKind::kDisk, 2},
        KindCase{"disk of FAT32 only", 40u << 20, PartitionTable({0x0C}), ItemKind::kDisk, 0},
        KindCase{"boot indicator neither 0 nor 80h", 40u << 20, PartitionTable({0x06}, 0x12),
                 ItemKind::kNotImage, 0},
        KindCase{"55AA and no entry", 40u << 20, PartitionTable({}), ItemKind::kNotImage, 0},
        KindCase{"text", 600, Sector(512, 'x'), ItemKind::kNotImage, 0},
        KindCase{"shorter than a sector", 10, Sector(10, 0xEB), ItemKind::kNotImage, 0}),
    [](const ::testing::TestParamInfo<KindCase>& p) {
      // Test names may not hold spaces or dots, so only letters and digits are kept: "1.44M
      // diskette" becomes 144Mdiskette. Labels must still differ after that, as names have to be
      // unique.
      std::string name;
      for (const char* c = p.param.what; *c; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      }
      return name;
    });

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
  // The second item is a proper diskette, but its path holds a comma, the character that sets off
  // ro in a drive argument.
  const std::vector<Item> items = {
      {"notes.txt", "/x/notes.txt", ItemKind::kNotImage, 0, "not a disk image"},
      {"a,b.img", "/x/a,b.img", ItemKind::kDiskette, 0, ""},
  };
  for (const Item& item : items) {
    std::string why;
    EXPECT_TRUE(ChildRuns(item, options, why).empty()) << item.given;
    EXPECT_FALSE(why.empty()) << item.given;
  }
}

}  // namespace
}  // namespace kestrum::batch
