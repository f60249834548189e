// The FAT type follows from the count of data clusters alone, and the boot
// sector's fields must agree with it; the FAT32 fields are read and checked.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "machine/core/little_endian.h"
#include "machine/drives/fat/fat_boot.h"

namespace kestrum::test {
namespace {

using Sector = std::array<uint8_t, 512>;

// A boot sector of 512-byte sectors and clusters holding `clusters` data
// clusters, with the fields of FAT32 (`fat32Fields`) or of FAT12/FAT16.
Sector BootSector(uint32_t clusters, bool fat32Fields) {
  Sector s{};
  const int bits = clusters < 4085 ? 12 : clusters < 65525 ? 16 : 32;
  const auto fatSectors =
      static_cast<uint32_t>(((uint64_t{clusters} + 2) * bits / 8 + 511) / 512 + 1);
  const uint32_t reserved = fat32Fields ? 32 : 1;
  const uint32_t rootSectors = fat32Fields ? 0 : 32;
  machine::PutLe16(s.data() + 0x0B, 512);
  s[0x0D] = 1;
  machine::PutLe16(s.data() + 0x0E, static_cast<uint16_t>(reserved));
  s[0x10] = 2;
  machine::PutLe16(s.data() + 0x11, static_cast<uint16_t>(rootSectors * 16));
  s[0x15] = 0xF8;
  machine::PutLe32(s.data() + 0x20, reserved + 2 * fatSectors + rootSectors + clusters);
  if (fat32Fields) {
    machine::PutLe32(s.data() + 0x24, fatSectors);
    machine::PutLe32(s.data() + 0x2C, 2);  // root cluster
    machine::PutLe16(s.data() + 0x30, 1);  // FSInfo
    machine::PutLe16(s.data() + 0x32, 6);  // backup boot sector
  } else {
    machine::PutLe16(s.data() + 0x16, static_cast<uint16_t>(fatSectors));
  }
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

struct BootCase {
  const char* name;
  uint32_t clusters;
  bool fat32Fields;
  std::function<void(Sector&)> change;
  int fatBits;      // 0: refused
  const char* why;  // part of the refusal
};

class FatBootSector : public ::testing::TestWithParam<BootCase> {};

TEST_P(FatBootSector, TypeByClusterCountAndFieldsThatAgree) {
  const BootCase& c = GetParam();
  Sector s = BootSector(c.clusters, c.fat32Fields);
  if (c.change) c.change(s);
  std::string why;
  const auto layout = machine::fat::ParseBootSector(s.data(), uint64_t{1} << 40, why);
  if (c.fatBits == 0) {
    ASSERT_FALSE(layout);
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    return;
  }
  ASSERT_TRUE(layout) << why;
  EXPECT_EQ(layout->fatBits, c.fatBits);
  EXPECT_EQ(layout->clusterCount, c.clusters);
}

const auto kFlags = [](uint16_t flags) {
  return [flags](Sector& s) { machine::PutLe16(s.data() + 0x28, flags); };
};

const BootCase kCases[] = {
    {"Fat12AtMost4084", 4084, false, {}, 12, ""},
    {"Fat16From4085", 4085, false, {}, 16, ""},
    {"Fat16AtMost65524", 65524, false, {}, 16, ""},
    {"Fat32From65525", 65525, true, {}, 32, ""},
    {"Fat32Large", 8000000, true, {}, 32, ""},
    {"Fat16CountWithFat32Fields", 65524, true, {}, 0, "FAT32 needs at least 65525 clusters"},
    {"Fat32CountWithFat16Fields", 65525, false, {}, 0, "16-bit FAT size"},
    {"Fat32CountWithFixedRoot", 70000, true,
     [](Sector& s) { machine::PutLe16(s.data() + 0x11, 512); }, 0, "fixed root directory"},
    {"Fat32Version1", 70000, true, [](Sector& s) { machine::PutLe16(s.data() + 0x2A, 0x0100); }, 0,
     "FAT32 version 1.0"},
    {"RootClusterZero", 70000, true, [](Sector& s) { machine::PutLe32(s.data() + 0x2C, 0); }, 0,
     "root directory starts at cluster 0"},
    {"RootClusterPastTheEnd", 70000, true,
     [](Sector& s) { machine::PutLe32(s.data() + 0x2C, 70002); }, 0, "outside the volume"},
    {"ActiveFatPastTheCopies", 70000, true, kFlags(0x82), 0, "active FAT is copy 2 of 2"},
    {"ActiveSecondCopy", 70000, true, kFlags(0x81), 32, ""},
    {"FatTooSmall", 70000, true, [](Sector& s) { machine::PutLe32(s.data() + 0x24, 100); }, 0,
     "too small"},
};

INSTANTIATE_TEST_SUITE_P(Cases, FatBootSector, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BootCase>& p) {
                           return std::string(p.param.name);
                         });

// The FAT32 fields as the driver keeps them.
TEST(FatBootSectorFields, Fat32FieldsAreRead) {
  Sector s = BootSector(70000, true);
  kFlags(0x81)(s);
  std::string why;
  auto v = machine::fat::ParseBootSector(s.data(), uint64_t{1} << 40, why);
  ASSERT_TRUE(v) << why;
  EXPECT_FALSE(v->mirrored);
  EXPECT_EQ(v->activeFat, 1u);
  EXPECT_EQ(v->rootCluster, 2u);
  EXPECT_EQ(v->fsInfoSector, 1u);
  EXPECT_EQ(v->backupBootSector, 6u);
  EXPECT_EQ(v->EndOfChainMin(), 0x0FFFFFF8u);
  // Mirroring on: the flags' copy number is not used.
  kFlags(0x0001)(s);
  v = machine::fat::ParseBootSector(s.data(), uint64_t{1} << 40, why);
  ASSERT_TRUE(v) << why;
  EXPECT_TRUE(v->mirrored);
  EXPECT_EQ(v->activeFat, 0u);
  // A FSInfo sector outside the reserved sectors is none.
  machine::PutLe16(s.data() + 0x30, 40);
  v = machine::fat::ParseBootSector(s.data(), uint64_t{1} << 40, why);
  ASSERT_TRUE(v) << why;
  EXPECT_EQ(v->fsInfoSector, 0u);
}

}  // namespace
}  // namespace kestrum::test
