// HomeDir from the first hard disk's partition table, through the whole
// machine: --hdd images behind INT 13h, the controller's ports and the CMOS,
// on every path the probes can take.
#include <gtest/gtest.h>

#include <string>

#include "scan/program_body.h"
#include "system/disk_access.h"
#include "system/environment.h"
#include "tests/support/test_machine.h"

namespace kestrum {
namespace {

constexpr size_t kDiskSectors = 16 * 63 * 4;

// A disk whose one partition is not FAT (so that no drive letter is taken):
// only the master boot record matters here. `bootAtSector2` puts a sector that
// starts with EBh and ends with 55h AAh at cylinder 0, head 0, sector 2, which
// lets the probe read the master boot record through the ports.
std::string Disk(const test::TempDir& dir, const std::string& name, bool active, bool signature,
                 bool bootAtSector2) {
  std::string bytes(kDiskSectors * 512, '\0');
  char* entry = bytes.data() + 0x1BE + 16;  // the second slot
  entry[0] = static_cast<char>(active ? 0x80 : 0x00);
  entry[4] = static_cast<char>(0x83);
  entry[5] = 15;
  entry[6] = 63;
  entry[8] = 63;
  entry[12] = 100;
  if (signature) {
    bytes[510] = '\x55';
    bytes[511] = '\xAA';
  }
  if (bootAtSector2) {
    bytes[512] = '\xEB';
    bytes[512 + 510] = '\x55';
    bytes[512 + 511] = '\xAA';
  }
  return dir.Write(name, bytes).string();
}

struct HomeCase {
  const char* what;
  bool disk0Active, disk0Signature, disk1, disk1Active, bootAtSector2;
  const char* setting;  // one machine setting, or ""
  bool homeOnC;
  bool directBoot;  // the probe read sector 2 through the controller's ports
};

class HardDiskHome : public ::testing::TestWithParam<HomeCase> {};

TEST_P(HardDiskHome, ActiveEntryOnTheFirstDiskPutsHomeOnC) {
  const HomeCase& c = GetParam();
  test::TestMachine tm;
  test::TempDir images;
  tm.config.hdds.push_back(
      {0, Disk(images, "d0.img", c.disk0Active, c.disk0Signature, c.bootAtSector2)});
  if (c.disk1) tm.config.hdds.push_back({1, Disk(images, "d1.img", c.disk1Active, true, false)});
  if (*c.setting) {
    const std::string s = c.setting;
    machine::ApplySetting(tm.config.settings, s.substr(0, s.find('=')), s.substr(s.find('=') + 1));
  }
  tm.config.programDrive = 'P';
  tm.config.env.emplace_back("COMSPEC", "C:\\COMMAND.COM");
  tm.config.programArgs = {"/COMP"};
  tm.Start();
  RunKestrum();
  tm.m().Finish();
  EXPECT_EQ(HomeDir, c.homeOnC ? "C:\\" : "P:\\") << c.what;
  EXPECT_EQ(HardDiskCount, c.disk1 ? 2 : 1) << c.what;
  EXPECT_EQ(DirectBootOK[0], c.directBoot) << c.what;
  EXPECT_EQ(tm.cDrive.Exists("QZ.INI"), c.homeOnC) << c.what;
  EXPECT_EQ(tm.programDir.Exists("QZ.INI"), !c.homeOnC) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Probes, HardDiskHome,
    ::testing::Values(
        HomeCase{"ports, BIOS read of the MBR", true, true, false, false, false, "", true, false},
        HomeCase{"MBR read through the ports", true, true, false, false, true, "", true, true},
        HomeCase{"CMOS lists no disks", true, true, false, false, true, "cmos_disk_types=00", true,
                 false},
        HomeCase{"not an AT", true, true, false, false, true, "model_byte=FE", true, false},
        HomeCase{"Windows runs", true, true, false, false, true, "windows=yes", true, false},
        HomeCase{"no active entry", false, true, false, false, false, "", false, false},
        HomeCase{"no 55h AAh", true, false, false, false, true, "", false, true},
        // Disk 81h is read first; the flag that remains is disk 80h's.
        HomeCase{"second disk active only", false, true, true, true, false, "", false, false},
        HomeCase{"both disks, first active", true, true, true, false, true, "", true, true}));

}  // namespace
}  // namespace kestrum
