// The BIOS disk service, the disk controller's ports and the CMOS over
// in-memory and image disks.
#include "machine/disk/bios_disk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "machine/core/interrupts.h"
#include "machine/disk/cmos.h"
#include "machine/disk/geometry.h"
#include "machine/disk/ide_controller.h"
#include "machine/disk/image_device.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

using machine::Geometry;

// Stamps each sector with its own number, so a test can tell from the first two bytes which sector
// it was given. The stamp keeps the low 16 bits, enough for the 2880 and 4032 sectors used here.
// All other bytes are zero.
std::shared_ptr<machine::ImageDevice> MakeDisk(const TempDir& dir, const std::string& name,
                                               uint64_t sectors, bool readOnly = false) {
  std::string bytes(sectors * 512, '\0');
  for (uint64_t s = 0; s < sectors; ++s) {
    bytes[s * 512] = static_cast<char>(s);           // sector number, low byte
    bytes[s * 512 + 1] = static_cast<char>(s >> 8);  // and high byte
  }
  const auto path = dir.Write(name, bytes);
  return std::make_shared<machine::ImageDevice>(
      std::make_shared<machine::ImageFile>(path.string(), readOnly));
}

TEST(GeometryTest, StandardDisketteSizes) {
  struct Row {
    uint64_t kb;
    Geometry g;
  };
  const Row rows[] = {{160, {40, 1, 8}},   {180, {40, 1, 9}},  {320, {40, 2, 8}},
                      {360, {40, 2, 9}},   {720, {80, 2, 9}},  {1200, {80, 2, 15}},
                      {1440, {80, 2, 18}}, {2880, {80, 2, 36}}};
  for (const Row& r : rows) {
    EXPECT_EQ(machine::StandardDisketteGeometry(r.kb * 1024), r.g) << r.kb;
    // Sizes in KB become 512-byte sectors by doubling. With no boot sector to consult, the size
    // alone must lead to the same layout.
    EXPECT_EQ(machine::DisketteGeometry(nullptr, r.kb * 2), r.g) << r.kb;
  }
  EXPECT_FALSE(machine::StandardDisketteGeometry(1000 * 1024));
  // The boot sector's layout wins when it fits the image.
  uint8_t boot[512] = {};
  // These are the sectors per track and the heads in the boot sector. 1440 sectors / (2 * 9) gives
  // the 80 cylinders expected below.
  boot[0x18] = 9;
  boot[0x1A] = 2;
  EXPECT_EQ(machine::DisketteGeometry(boot, 1440), (Geometry{80, 2, 9}));
  // CHS to sector numbers: sector 1 of head 1, cylinder 1 on a 1.44M diskette.
  EXPECT_EQ(Geometry({80, 2, 18}).ToLba(1, 1, 1), 54u);
  // Sectors count from 1 while cylinders and heads count from 0. Sector 0, head 2 of two and
  // sector 19 of 18 therefore have no sector number, and the result is empty.
  EXPECT_FALSE(Geometry({80, 2, 18}).ToLba(0, 0, 0));
  EXPECT_FALSE(Geometry({80, 2, 18}).ToLba(0, 2, 1));
  EXPECT_FALSE(Geometry({80, 2, 18}).ToLba(0, 0, 19));
}

// Write succeeds and Flush fails, so the error can reach the caller only if the service flushes
// after writing and passes on that result.
TEST(BiosDiskWrite, AFlushThatFailsIsAFailedWrite) {
  struct FlushFails : machine::SectorDevice {
    // Equals 80 * 2 * 18, so the request is in range and cannot fail on its address.
    uint64_t SectorCount() const override { return 2880; }
    bool IsWriteProtected() const override { return false; }
    machine::SectorStatus Read(uint64_t, uint32_t, uint8_t*) override {
      return machine::SectorStatus::kOk;
    }
    machine::SectorStatus Write(uint64_t, uint32_t, const uint8_t*) override {
      return machine::SectorStatus::kOk;
    }
    machine::SectorStatus Flush() override { return machine::SectorStatus::kIoError; }
  } device;
  machine::Memory memory;
  machine::BiosDisk bios(
      [&](uint8_t drive, machine::BiosUnit& out) {
        out = {&device, Geometry{80, 2, 18}};
        return drive == 0;
      },
      memory, false, 1, 0);
  uint8_t buffer[512] = {};
  machine::Registers r;
  r.ax = 0x0301;  // write one sector
  r.cx = 0x0001;  // cylinder 0, sector 1
  r.transferBuffer = buffer;
  r.transferBufferBytes = sizeof buffer;
  bios.Handle(r);
  EXPECT_TRUE(r.carry);
  EXPECT_NE(r.ah(), machine::bios_status::kOk);
}

// Gives the BIOS service three drives: a 1.44M diskette at 0, an empty drive at 1 and a hard disk
// of 4 cylinders at 0x80. The lookup reads the members through this. dir has to be declared before
// the two disks, whose files are made in it during construction, and memory before bios.
class BiosDiskTest : public ::testing::Test {
 protected:
  BiosDiskTest()
      : diskette(MakeDisk(dir, "a.img", 2880)),
        hard(MakeDisk(dir, "c.img", 16 * 63 * 4)),
        bios(
            [this](uint8_t drive, machine::BiosUnit& out) {
              if (drive == 0) {
                out = {diskette.get(), Geometry{80, 2, 18}};
                return true;
              }
              if (drive == 1) {
                // The drive exists but holds no disk, so the lookup still returns true. That is
                // what separates status 0x80 here from status 0x01 for a drive that is not there.
                out = {&empty, Geometry{}};
                return true;
              }
              if (drive == 0x80) {
                out = {hard.get(), Geometry{4, 16, 63}};
                return true;
              }
              return false;
            },
            memory, true, 2, 1) {}

  // Packs a request into registers the way INT 13h expects and returns them as the service left
  // them. Data goes through the shared buffer, which has room for four sectors.
  machine::Registers Call(uint8_t ah, uint8_t drive, uint32_t cylinder, uint8_t head,
                          uint8_t sector, uint8_t count) {
    machine::Registers r;
    r.ax = machine::Registers::Join(ah, count);
    r.set_ch(static_cast<uint8_t>(cylinder));
    // CL holds the sector in its low six bits and cylinder bits 8 and 9 on top. Cylinder 769 is
    // 0x301: CH gets 0x01, and 769 >> 2 = 0xC0 supplies the two high bits.
    r.set_cl(static_cast<uint8_t>(sector | ((cylinder >> 2) & 0xC0)));
    r.set_dh(head);
    r.set_dl(drive);
    r.transferBuffer = buffer;
    r.transferBufferBytes = sizeof buffer;
    bios.Handle(r);
    return r;
  }

  struct Empty : machine::SectorDevice {
    uint64_t SectorCount() const override { return 0; }
    bool IsWriteProtected() const override { return false; }
    bool IsPresent() const override { return false; }
    machine::SectorStatus Read(uint64_t, uint32_t, uint8_t*) override {
      return machine::SectorStatus::kNotReady;
    }
    machine::SectorStatus Write(uint64_t, uint32_t, const uint8_t*) override {
      return machine::SectorStatus::kNotReady;
    }
  } empty;
  TempDir dir;
  machine::Memory memory;
  std::shared_ptr<machine::ImageDevice> diskette, hard;
  machine::BiosDisk bios;
  uint8_t buffer[4 * 512] = {};
};

TEST_F(BiosDiskTest, ReadsAndWritesByCylinderHeadSector) {
  machine::Registers r = Call(0x02, 0, 1, 1, 1, 2);  // sectors 54 and 55
  ASSERT_FALSE(r.carry);
  EXPECT_EQ(r.ah(), 0);
  EXPECT_EQ(r.al(), 2);
  EXPECT_EQ(buffer[0], 54);
  EXPECT_EQ(buffer[512], 55);

  // Hard disk: cylinder 3 reaches the high bits of CL.
  r = Call(0x02, 0x80, 3, 15, 63, 1);
  ASSERT_FALSE(r.carry);
  // This is 4031, the last of the 4032 sectors. It does not fit in one byte, so both stamp bytes
  // are compared.
  const uint32_t lba = (3 * 16 + 15) * 63 + 62;
  EXPECT_EQ(buffer[0] | (buffer[1] << 8), static_cast<int>(lba));

  std::memset(buffer, 0xAB, 512);
  ASSERT_FALSE(Call(0x03, 0, 0, 0, 1, 1).carry);
  // Clearing the buffer makes sure the 0xAB seen afterwards was read from the disk and is not left
  // over from the write.
  std::memset(buffer, 0, 512);
  ASSERT_FALSE(Call(0x02, 0, 0, 0, 1, 1).carry);
  EXPECT_EQ(buffer[100], 0xAB);
}

TEST_F(BiosDiskTest, FailuresCarryTheBiosStatus) {
  struct Row {
    const char* what;
    uint8_t ah, drive;
    uint32_t cylinder;
    uint8_t head, sector, count, status;
  };
  // Status 0x04 is for an address outside the drive's layout, 0x80 for a drive without a disk, and
  // 0x01 for a request that makes no sense: an unknown drive or function, or a count of 0.
  const Row rows[] = {
      {"sector 0", 0x02, 0, 0, 0, 0, 1, 0x04},
      {"past the track", 0x02, 0, 0, 0, 19, 1, 0x04},
      {"past the last cylinder", 0x02, 0, 80, 0, 1, 1, 0x04},
      {"empty diskette drive read", 0x02, 1, 0, 0, 1, 1, 0x80},
      {"empty diskette drive write", 0x03, 1, 0, 0, 1, 1, 0x80},
      {"no such hard disk", 0x02, 0x81, 0, 0, 1, 1, 0x01},
      {"count 0", 0x02, 0, 0, 0, 1, 0, 0x01},
      {"unknown function", 0x42, 0, 0, 0, 1, 1, 0x01},
  };
  for (const Row& row : rows) {
    const machine::Registers r =
        Call(row.ah, row.drive, row.cylinder, row.head, row.sector, row.count);
    EXPECT_TRUE(r.carry) << row.what;
    EXPECT_EQ(r.ah(), row.status) << row.what;
    // AL is a transfer count only for reads and writes, so the unknown function is left out.
    if (row.ah != 0x42) {
      EXPECT_EQ(r.al(), 0) << row.what;  // nothing transferred
    }
  }
  // AH=01h gives the last status back; the BIOS data area has it too.
  Call(0x02, 1, 0, 0, 1, 1);
  // The status call must return the earlier failure in AH and not replace it with its own success.
  machine::Registers r = Call(0x01, 1, 0, 0, 0, 0);
  EXPECT_EQ(r.ah(), 0x80);
  EXPECT_EQ(memory.Peek(0x40, 0x41), 0x80);
  // Reset answers for every drive there is.
  EXPECT_FALSE(Call(0x00, 0, 0, 0, 0, 0).carry);
  EXPECT_FALSE(Call(0x00, 0x80, 0, 0, 0, 0).carry);
}

TEST_F(BiosDiskTest, WriteProtectedImageGivesStatus03) {
  auto locked = MakeDisk(dir, "ro.img", 2880, /*readOnly=*/true);
  // Answers for every drive number with the locked image. The false after memory leaves out the
  // resident monitor's answer, which the fixture's own service has switched on.
  machine::BiosDisk roBios(
      [&](uint8_t, machine::BiosUnit& out) {
        out = {locked.get(), Geometry{80, 2, 18}};
        return true;
      },
      memory, false, 1, 0);
  machine::Registers r;
  r.ax = 0x0301;
  r.cx = 0x0001;
  r.transferBuffer = buffer;
  r.transferBufferBytes = 512;
  roBios.Handle(r);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ah(), 0x03);
  // Without the monitor the installation check is an unknown function.
  r = {};
  r.ax = 0xFA00;
  r.dx = 0x5945;
  roBios.Handle(r);
  EXPECT_TRUE(r.carry);
  // 0x4559 in DI is the sign of an installed monitor. Finding it here would mean the check was
  // answered although it is switched off.
  EXPECT_NE(r.di, 0x4559);
}

TEST_F(BiosDiskTest, VsafeAnswersOnInt13WhenSetSo) {
  machine::Registers r;
  r.ax = 0xFA00;
  r.dx = 0x5945;
  // Set beforehand so that the test sees the service clear it; a carry that started clear would
  // prove nothing.
  r.carry = true;
  bios.Handle(r);
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(r.di, 0x4559);
  EXPECT_EQ(r.bx, 0x2F00);
}

// Drives the controller through its ports, as a guest program would, with one disk as unit 0. The
// lookup uses master, which is declared before ide. Install runs in the constructor body because
// ports is declared after ide and does not exist before then.
class IdeTest : public ::testing::Test {
 protected:
  IdeTest()
      : master(MakeDisk(dir, "c.img", 16 * 63 * 4)),
        ide([this](int unit, machine::SectorDevice*& device, Geometry& g) {
          if (unit != 0) return false;
          device = master.get();
          g = Geometry{4, 16, 63};
          return true;
        }) {
    ide.Install(ports);
  }
  // Fills in the address registers without starting anything; the caller then writes the command
  // to 0x1F7. The low four bits of driveHead are the head, and 0xA0 or 0xB0 picks master or slave.
  // The cylinder is split over two ports: 900 is 0x384, sent as 0x84 and 0x03.
  void Select(uint8_t driveHead, uint32_t cylinder, uint8_t sector, uint8_t count) {
    ports.Out(0x1F6, driveHead);
    ports.Out(0x1F2, count);
    ports.Out(0x1F3, sector);
    ports.Out(0x1F4, static_cast<uint8_t>(cylinder));
    ports.Out(0x1F5, static_cast<uint8_t>(cylinder >> 8));
  }
  TempDir dir;
  std::shared_ptr<machine::ImageDevice> master;
  machine::IdeController ide;
  machine::Ports ports;
};

TEST_F(IdeTest, IdentifyThenReadAndWriteThroughThePorts) {
  ports.Out(0x1F6, 0xA0);
  EXPECT_EQ(ports.In(0x1F7), 0x50);
  ports.Out(0x1F7, 0xEC);
  // Bit 3, data request, is now added to 0x50. It stays set until all 256 words of the sector have
  // been taken, so a loop that reads fewer would leave the command unfinished.
  EXPECT_EQ(ports.In(0x1F7), 0x58);
  uint16_t words[256];
  for (uint16_t& w : words) w = ports.InW(0x1F0);
  EXPECT_EQ(ports.In(0x1F7), 0x50);
  EXPECT_EQ(words[1], 4);
  EXPECT_EQ(words[3], 16);
  EXPECT_EQ(words[6], 63);
  EXPECT_EQ(words[27], ('K' << 8) | 'E');  // model text, characters swapped in each word

  // Cylinder 2, head 5, sector 7 and the next one: two sectors, one command.
  Select(0xA5, 2, 7, 2);
  ports.Out(0x1F7, 0x21);
  // Comes to 37 * 63 + 6 = 2337, so the two sectors begin with the words 2337 and 2338.
  const uint32_t lba = (2 * 16 + 5) * 63 + 6;
  for (uint32_t s = 0; s < 2; ++s) {
    EXPECT_EQ(ports.In(0x1F7), 0x58);
    const uint16_t first = ports.InW(0x1F0);
    EXPECT_EQ(first, static_cast<uint16_t>(lba + s));
    // Drains the remaining 255 words, since the next sector is offered only after this one is read
    // to its end.
    for (int i = 1; i < 256; ++i) ports.InW(0x1F0);
  }
  EXPECT_EQ(ports.In(0x1F7), 0x50);

  Select(0xA0, 0, 2, 1);
  ports.Out(0x1F7, 0x31);
  EXPECT_EQ(ports.In(0x1F7), 0x58);
  for (int i = 0; i < 256; ++i) ports.OutW(0x1F0, static_cast<uint16_t>(0x5500 + i));
  EXPECT_EQ(ports.In(0x1F7), 0x50);
  uint8_t sector[512];
  // Reads through the device, not the controller, to show that the data reached the disk. Sector 2
  // of cylinder 0, head 0 is sector number 1. Words are stored low byte first, so 0x5500 and
  // 0x5501 begin as 00 55 01.
  ASSERT_EQ(master->Read(1, 1, sector), machine::SectorStatus::kOk);
  EXPECT_EQ(sector[0], 0x00);
  EXPECT_EQ(sector[1], 0x55);
  EXPECT_EQ(sector[2], 0x01);
}

// With no slave, status reads 0xFF, and a command sent to it changes nothing. A bad address on the
// master is different: the command ends with the error bit, 0x50 + 1, and port 0x1F1 gives the
// reason.
TEST_F(IdeTest, NoDiskReadsFFAndBadAddressEndsInError) {
  ports.Out(0x1F6, 0xB0);  // the slave is not there
  EXPECT_EQ(ports.In(0x1F7), 0xFF);
  ports.Out(0x1F7, 0xEC);
  EXPECT_EQ(ports.In(0x1F7), 0xFF);
  Select(0xA0, 900, 1, 1);  // beyond the disk
  ports.Out(0x1F7, 0x21);
  EXPECT_EQ(ports.In(0x1F7), 0x51);
  EXPECT_EQ(ports.In(0x1F1), 0x10);
}

TEST(CmosTest, DiskTypesAndClock) {
  // The first disk fills the high four bits and the second the low four. 0xF there sends the
  // reader to an extended type register, which is why 0x19 answers 47 below.
  EXPECT_EQ(machine::Cmos::DiskTypesFor(true, false), 0xF0);
  EXPECT_EQ(machine::Cmos::DiskTypesFor(true, true), 0xFF);
  EXPECT_EQ(machine::Cmos::DiskTypesFor(false, false), 0x00);
  machine::Ports ports;
  // A fixed clock keeps the expected values independent of when the test runs.
  machine::Cmos cmos(0xF0, 0x40, [](machine::CalendarDate& d, machine::TimeOfDay& t) {
    d = machine::CalendarDate{1995, 6, 5, 1};
    t = machine::TimeOfDay{12, 34, 56, 0};
  });
  cmos.Install(ports);
  ports.Out(0x70, 0x12);
  EXPECT_EQ(ports.In(0x71), 0xF0);
  ports.Out(0x70, 0x19);
  EXPECT_EQ(ports.In(0x71), 47);
  ports.Out(0x70, 0x10);
  EXPECT_EQ(ports.In(0x71), 0x40);
  ports.Out(0x70, 0x82);  // NMI mask bit set: still register 02h
  // Clock values are in BCD: minute 34 reads as 0x34, where plain binary would be 0x22. In the
  // same way the year 1995 reads as 0x95.
  EXPECT_EQ(ports.In(0x71), 0x34);
  ports.Out(0x70, 0x09);
  EXPECT_EQ(ports.In(0x71), 0x95);
}

}  // namespace
}  // namespace kestrum::test
