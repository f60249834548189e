// The program's own drive among the user's drives: a letter the user's hard
// disk already holds is refused, never mounted over.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "machine/core/host_error.h"
#include "machine/dos/dos.h"
#include "tests/support/fat_test_support.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

// A hard-disk image whose one FAT16 partition starts at sector 63.
std::string OnePartitionDisk(const TempDir& dir) {
  constexpr uint32_t kSectors = 16 * 63 * 40, kFirst = 63, kCount = kSectors - kFirst;
  const std::string path = (dir.path() / "hdd.img").string();
  { std::ofstream(path, std::ios::binary).seekp(kSectors * 512 - 1).put('\0'); }
  if (Shell("mkfs.fat -F 16 --offset=63 " + Quote(path) + " " + std::to_string(kCount / 2) +
            " >/dev/null 2>&1") != 0) {
    return {};
  }
  uint8_t mbr[512] = {};
  mbr[0x1BE + 4] = 0x06;
  std::memcpy(mbr + 0x1BE + 8, &kFirst, 4);
  std::memcpy(mbr + 0x1BE + 12, &kCount, 4);
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  std::fstream(path, std::ios::binary | std::ios::in | std::ios::out)
      .write(reinterpret_cast<const char*>(mbr), 512);
  return path;
}

TEST(ProgramDrive, LetterOfAHardDiskPartitionIsRefused) {
  TempDir images;
  const std::string hdd = OnePartitionDisk(images);
  ASSERT_FALSE(hdd.empty());
  for (const char letter : {'C', 'c'}) {
    TestMachine tm;
    tm.config.drives.clear();
    tm.config.hdds.push_back(machine::HddSpec{0, hdd});
    tm.config.programDrive = letter;
    try {
      tm.Start();
      ADD_FAILURE() << "the partition's C: was mounted over";
    } catch (const machine::HostError& e) {
      EXPECT_EQ(e.status(), 64);
      EXPECT_NE(std::string(e.what()).find("--program-drive"), std::string::npos) << e.what();
    }
  }
  // The next free letter is taken when none is named.
  TestMachine tm;
  tm.config.drives.clear();
  tm.config.hdds.push_back(machine::HddSpec{0, hdd});
  tm.Start();
  uint8_t attributes = 0;
  EXPECT_EQ(tm.m().dos().GetAttributes("D:\\KESTRUM.EXE", attributes), machine::dos_error::kNone);
}

}  // namespace
}  // namespace kestrum::test
