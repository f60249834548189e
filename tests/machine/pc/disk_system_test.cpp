// The disks of a whole machine: --drive images and diskette queues, --hdd
// partitioned images, INT 13h, the controller's ports, the CMOS and INT 16h,
// seen through the DOS services and the interrupt table.
#include "machine/pc/disk_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "machine/pc/machine.h"
#include "tests/support/fat_test_support.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

namespace dos_error = machine::dos_error;

constexpr uint32_t kHeads = 16, kSpt = 63, kCylinders = 40;
constexpr uint32_t kDiskSectors = kHeads * kSpt * kCylinders;

// A hard-disk image with one active FAT16 partition from sector 63, made by
// mkfs.fat, with a master boot record written here.
std::string MakePartitionedDisk(const TempDir& dir, const std::string& name) {
  const std::string path = (dir.path() / name).string();
  { std::ofstream(path, std::ios::binary).seekp(kDiskSectors * 512 - 1).put('\0'); }
  const uint32_t count = kDiskSectors - kSpt;
  if (Shell("mkfs.fat -F 16 --offset=63 -n PART " + Quote(path) + " " + std::to_string(count / 2) +
            " >/dev/null 2>&1") != 0) {
    throw std::runtime_error("mkfs.fat failed");
  }
  uint8_t mbr[512] = {};
  uint8_t* e = mbr + 0x1BE;
  e[0] = 0x80;
  e[1] = 1, e[2] = 1, e[3] = 0;  // start: head 1, sector 1, cylinder 0
  e[4] = 0x06;
  e[5] = kHeads - 1, e[6] = kSpt, e[7] = kCylinders - 1;
  std::memcpy(e + 8, &kSpt, 4);
  std::memcpy(e + 12, &count, 4);
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.write(reinterpret_cast<const char*>(mbr), 512);
  return path;
}

machine::Registers Int13(machine::Machine& m, uint8_t ah, uint8_t drive, uint8_t* buffer,
                         uint8_t cylinder = 0, uint8_t head = 0, uint8_t sector = 1) {
  machine::Registers r;
  r.ax = machine::Registers::Join(ah, 1);
  r.cx = machine::Registers::Join(cylinder, sector);
  r.dx = machine::Registers::Join(head, drive);
  r.transferBuffer = buffer;
  r.transferBufferBytes = 512;
  m.interrupts().Call(0x13, r);
  return r;
}

std::string ReadDosFile(machine::Dos& dos, const std::string& path) {
  uint16_t handle = 0;
  if (dos.Open(path, 0, handle) != 0) return "<open failed>";
  std::string out(4096, '\0');
  uint16_t got = 0;
  dos.Read(handle, reinterpret_cast<uint8_t*>(out.data()), 4096, got);
  dos.Close(handle);
  out.resize(got);
  return out;
}

// Diskette A: reads through INT 13h, but a sector write fails with AH 03h
// and DOS will not create a file on it.
void ExpectDisketteAWriteProtected(machine::Machine& m) {
  uint8_t sector[512];
  ASSERT_FALSE(Int13(m, 0x02, 0x00, sector).carry);
  const machine::Registers r = Int13(m, 0x03, 0x00, sector);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ah(), 0x03);
  uint16_t handle = 0;
  EXPECT_EQ(dos_error::kWriteProtect, m.dos().Create("A:\\NEW.TXT", 0, handle));
}

class DiskSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    diskette1 = (images.path() / "one.img").string();
    MakeFatImage(diskette1, 1440, 12, "FIRST");
    images.Write("src/prog.com", "first diskette");
    ASSERT_EQ(0, Shell("mcopy -i " + Quote(diskette1) + " " +
                       Quote(images.str() + "/src/prog.com") + " ::/PROG.COM"));
    hostDiskette = images.Mkdir("second").string();
    images.Write("second/readme.txt", "second diskette");
    hdd = MakePartitionedDisk(images, "hdd.img");
  }
  TempDir images;
  std::string diskette1, hostDiskette, hdd;
};

TEST_F(DiskSystemTest, DisketteQueueImagesHardDiskAndBiosAgree) {
  TestMachine t;
  t.config.drives.push_back(
      machine::DriveSpec{'A', {diskette1, hostDiskette}, false, false, false});
  t.config.hdds.push_back(machine::HddSpec{0, hdd});
  machine::Machine& m = t.Start();
  machine::Dos& dos = m.dos();

  // A: is the first diskette; the hard disk's partition is D: since C: is named.
  EXPECT_EQ(ReadDosFile(dos, "A:\\PROG.COM"), "first diskette");
  ASSERT_NE(dos.DriveAt('D'), nullptr);
  machine::DiskSpace space;
  EXPECT_EQ(0, dos.GetDiskFree(4, space));
  EXPECT_GT(space.freeClusters, 4000);

  // INT 13h sees the same diskette and the hard disk's master boot record.
  uint8_t sector[512];
  ASSERT_FALSE(Int13(m, 0x02, 0x00, sector).carry);
  std::ifstream raw(diskette1, std::ios::binary);
  char boot[512];
  raw.read(boot, 512);
  EXPECT_EQ(0, std::memcmp(sector, boot, 512));
  ASSERT_FALSE(Int13(m, 0x03, 0x00, sector).carry);  // written back unchanged
  ASSERT_FALSE(Int13(m, 0x02, 0x80, sector).carry);
  EXPECT_EQ(sector[0x1BE], 0x80);
  EXPECT_EQ(sector[0x1C2], 0x06);
  // Cylinder 0, head 1, sector 1: the partition's boot sector.
  ASSERT_FALSE(Int13(m, 0x02, 0x80, sector, 0, 1, 1).carry);
  EXPECT_EQ(0, std::memcmp(sector + 0x2B, "PART       FAT16", 16));
  EXPECT_TRUE(Int13(m, 0x02, 0x81, sector).carry);

  // The controller reads the same master boot record.
  machine::Ports& ports = m.ports();
  ports.Out(0x1F6, 0xA0);
  ports.Out(0x1F2, 1);
  ports.Out(0x1F3, 1);
  ports.Out(0x1F4, 0);
  ports.Out(0x1F5, 0);
  ports.Out(0x1F7, 0x21);
  EXPECT_EQ(ports.In(0x1F7), 0x58);
  uint16_t words[256];
  for (uint16_t& w : words) w = ports.InW(0x1F0);
  EXPECT_EQ(words[255], 0xAA55);
  ports.Out(0x1F6, 0xB0);
  EXPECT_EQ(ports.In(0x1F7), 0xFF);
  ports.Out(0x70, 0x12);
  EXPECT_EQ(ports.In(0x71), 0xF0);

  // The operator's swap: the host directory, whose stand-in boot sector
  // reads and writes back; then the drive is empty.
  ASSERT_TRUE(m.disks().NextDiskette('A'));
  EXPECT_EQ(ReadDosFile(dos, "A:\\README.TXT"), "second diskette");
  ASSERT_FALSE(Int13(m, 0x02, 0x00, sector).carry);
  EXPECT_EQ(sector[510], 0x55);
  EXPECT_EQ(sector[511], 0xAA);
  EXPECT_FALSE(Int13(m, 0x03, 0x00, sector).carry);
  ASSERT_FALSE(m.disks().NextDiskette('A'));
  EXPECT_EQ(dos_error::kDriveNotReady, dos.GetDiskFree(1, space));
  const machine::Registers r = Int13(m, 0x02, 0x00, sector);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ah(), 0x80);
}

TEST_F(DiskSystemTest, WriteProtectionFromFlagAndPermissions) {
  TestMachine t;
  t.config.drives.push_back(machine::DriveSpec{'A', {diskette1}, /*readOnly=*/true, false, false});
  t.config.drives.push_back(machine::DriveSpec{'E', {hdd}, false, false, false});
  machine::Machine& m = t.Start();
  ASSERT_NO_FATAL_FAILURE(ExpectDisketteAWriteProtected(m));
  // A partitioned disk given as --drive mounts its first FAT partition.
  ASSERT_NE(m.dos().DriveAt('E'), nullptr);
  uint16_t handle = 0;
  ASSERT_EQ(0, m.dos().Create("E:\\REPORT.TXT", 0, handle));
  uint16_t done = 0;
  ASSERT_EQ(0, m.dos().Write(handle, reinterpret_cast<const uint8_t*>("ok"), 2, done));
  ASSERT_EQ(0, m.dos().Close(handle));
  EXPECT_EQ(ShellOutput("mtype -i " + Quote(hdd + "@@32256") + " ::/REPORT.TXT"), "ok");
}

// --hdd 0=IMAGE,ro: a protected disk for DOS and for INT 13h, and the image
// is left as it was.
TEST_F(DiskSystemTest, HardDiskGivenReadOnlyTakesNoWrite) {
  const std::string before = images.Read("hdd.img");
  {
    TestMachine t;
    t.config.hdds.push_back(machine::HddSpec{0, hdd, /*readOnly=*/true});
    machine::Machine& m = t.Start();
    ASSERT_NE(m.dos().DriveAt('D'), nullptr);
    uint16_t handle = 0;
    EXPECT_EQ(dos_error::kWriteProtect, m.dos().Create("D:\\REPORT.TXT", 0, handle));
    uint8_t sector[512];
    ASSERT_FALSE(Int13(m, 0x02, 0x80, sector).carry);
    const machine::Registers r = Int13(m, 0x03, 0x80, sector);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ah(), 0x03);
  }
  EXPECT_TRUE(images.Read("hdd.img") == before);
}

// An image without any write permission is a protected disk even for root,
// whom access() would let write anything.
TEST_F(DiskSystemTest, ImageWithoutWritePermissionIsProtectedForEveryUser) {
  std::filesystem::permissions(diskette1, std::filesystem::perms::owner_read |
                                              std::filesystem::perms::group_read |
                                              std::filesystem::perms::others_read);
  const std::string before = images.Read("one.img");
  {
    TestMachine t;
    t.config.drives.push_back(machine::DriveSpec{'A', {diskette1}, false, false, false});
    machine::Machine& m = t.Start();
    ASSERT_NO_FATAL_FAILURE(ExpectDisketteAWriteProtected(m));
    EXPECT_EQ(dos_error::kWriteProtect, m.dos().Delete("A:\\PROG.COM"));
  }
  EXPECT_TRUE(images.Read("one.img") == before);
}

TEST_F(DiskSystemTest, UnusableImageStopsTheMachineWithStatus65) {
  const std::string junk = images.Write("junk.img", std::string(1474560, '\x5A')).string();
  TestMachine t;
  t.config.drives.push_back(machine::DriveSpec{'A', {junk}, false, false, false});
  try {
    t.Start();
    FAIL() << "mounted a junk image";
  } catch (const machine::HostError& e) {
    EXPECT_EQ(e.status(), 65);
    EXPECT_NE(std::string(e.what()).find("junk.img"), std::string::npos) << e.what();
  }
}

TEST_F(DiskSystemTest, HardDiskWithoutAFatPartitionIsRefusedUnlessCIsNamed) {
  struct Case {
    const char* what;
    uint64_t offset;  // the byte changed in the good disk, or ~0: all zeros
    char value;
  };
  const Case cases[] = {
      {"all zeros", ~uint64_t{0}, 0},
      {"no 55h AAh", 511, '\x00'},
      {"partition of type 83h", 0x1BE + 4, '\x83'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string disk = (images.path() / "bad.img").string();
    std::filesystem::copy_file(hdd, disk, std::filesystem::copy_options::overwrite_existing);
    if (c.offset == ~uint64_t{0}) {
      std::filesystem::resize_file(disk, 0);
      std::filesystem::resize_file(disk, uint64_t{kDiskSectors} * 512);
    } else {
      PokeBytes(disk, c.offset, std::string(1, c.value));
    }
    {
      // C: is never the host's current directory in place of the disk.
      TestMachine t;
      t.config.drives.clear();
      t.config.hdds.push_back(machine::HddSpec{0, disk});
      try {
        t.Start();
        ADD_FAILURE() << "started, C: a drive of its own choosing";
      } catch (const machine::HostError& e) {
        EXPECT_EQ(e.status(), 65);
        EXPECT_NE(std::string(e.what()).find(disk), std::string::npos) << e.what();
      }
    }
    // Named explicitly, C: is that drive, and the disk is there for the BIOS.
    TestMachine t;
    t.config.hdds.push_back(machine::HddSpec{0, disk});
    machine::Machine& m = t.Start();
    uint8_t sector[512];
    EXPECT_FALSE(Int13(m, 0x02, 0x80, sector).carry);
    uint16_t handle = 0;
    ASSERT_EQ(0, m.dos().Create("C:\\HERE.TXT", 0, handle));
    m.dos().Close(handle);
    EXPECT_TRUE(t.cDrive.Exists("HERE.TXT"));
  }
}

TEST_F(DiskSystemTest, CmosSettingAndKeyboardService) {
  TestMachine t;
  t.config.settings.cmosDiskTypes = 0x00;
  t.config.settings.vsafe = machine::VsafeMode::kInt16;
  t.config.hdds.push_back(machine::HddSpec{0, hdd});
  machine::Machine& m = t.Start();
  m.ports().Out(0x70, 0x12);
  EXPECT_EQ(m.ports().In(0x71), 0x00);

  machine::Registers r;
  r.ax = 0xFA00;
  r.dx = 0x5945;
  r.carry = true;
  m.interrupts().Call(0x16, r);
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(r.di, 0x4559);
  EXPECT_EQ(r.bx, 0x2F00);
  r = {};
  r.ax = 0xFA00;
  r.dx = 0x5945;
  r.carry = true;
  m.interrupts().Call(0x13, r);  // not on INT 13h with this setting
  EXPECT_TRUE(r.carry);

  ASSERT_TRUE(m.memory().PushKey(0x1C0D));
  r = {};
  r.ax = 0x0100;
  m.interrupts().Call(0x16, r);
  EXPECT_FALSE(r.zero);
  EXPECT_EQ(r.ax, 0x1C0D);
  r.ax = 0x0000;
  m.interrupts().Call(0x16, r);
  EXPECT_EQ(r.ax, 0x1C0D);
  r.ax = 0x0100;
  m.interrupts().Call(0x16, r);
  EXPECT_TRUE(r.zero);
}

}  // namespace
}  // namespace kestrum::test
