// The hard-disk probes against a scripted controller and BIOS, so that each
// decision of the probe can be seen on its own.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "system/disk_access.h"
#include "system/environment.h"
#include "tests/support/test_machine.h"

namespace kestrum {
namespace {

// A scripted CMOS, disk controller and INT 13h. The installed handlers capture this object and
// look at its fields on each access, so it must stay in place while the machine uses it; the
// counters tell a test which route a probe took.
struct FakeHardware {
  uint8_t cmos12 = 0xF0;
  std::array<bool, 2> biosReads{true, false};
  std::array<uint8_t, 2> identifyStatus{0x58, 0xFF};  // status after IDENTIFY
  std::array<uint8_t, 512> mbr{};
  int identifyCommands = 0;
  int directReads = 0;
  uint8_t cmosIndex = 0, selected = 0xA0, lastCommand = 0;
  int dataWordsLeft = 0;

  void Install(machine::Machine& m) {
    m.ports().InstallRange(
        0x70, 0x71,
        [this](uint16_t port) -> uint8_t { return port == 0x71 && cmosIndex == 0x12 ? cmos12 : 0; },
        [this](uint16_t port, uint8_t v) {
          if (port == 0x70) cmosIndex = v;
        });
    m.ports().InstallRange(
        0x1F0, 0x1F7,
        [this](uint16_t port) -> uint8_t {
          if (port != 0x1F7) return 0;
          // Bit 4 of the drive/head register picks the disk: A0h selects the first, B0h the
          // second.
          const size_t disk = (selected & 0x10) ? 1 : 0;
          // In the status byte, 58h is ready with data to transfer and 50h is ready with none, so
          // the scripted status holds only until the sector has been drained.
          if (lastCommand == 0xEC) return dataWordsLeft > 0 ? identifyStatus[disk] : 0x50;
          if (lastCommand == 0x21) return dataWordsLeft > 0 ? 0x58 : 0x50;
          return 0x50;
        },
        [this](uint16_t port, uint8_t v) {
          if (port == 0x1F6) selected = v;
          if (port == 0x1F7) {
            lastCommand = v;
            // One sector is 256 words of 16 bits. Each word read takes one off, and the status
            // falls to 50h after the last.
            dataWordsLeft = 256;
            if (v == 0xEC) ++identifyCommands;
            if (v == 0x21) ++directReads;
          }
        },
        [this](uint16_t) -> uint16_t {
          --dataWordsLeft;
          return 0;
        });
    m.interrupts().Install(0x13, [this](machine::Registers& r) {
      const size_t disk = r.dl() == 0x81 ? 1 : 0;
      if (r.ah() == 0x02) {
        // Reads fail for floppy numbers (below 80h) and for a disk scripted as unreadable. Other
        // functions leave the carry as they found it.
        r.carry = r.dl() < 0x80 || !biosReads[disk];
        if (!r.carry) std::copy(mbr.begin(), mbr.end(), r.transferBuffer);
      }
    });
  }
};

class DiskProbe : public ::testing::Test {
 protected:
  // The starting point is an AT without Windows whose boot record is signed 55h AAh but has no
  // active entry. The hardware is left for each test to install after its own changes.
  void SetUp() override {
    tm.Start();
    ResetDiskAccessState();
    AtClassMachine = true;
    WindowsRunning = false;
    hw.mbr[510] = 0x55;
    hw.mbr[511] = 0xAA;
  }
  // The scripted hardware with CMOS byte 12h as given, then the probe of 80h.
  void ProbeFirstDiskWithCmos(uint8_t cmos12) {
    hw.cmos12 = cmos12;
    hw.Install(tm.m());
    ProbeHardDisk(0x80);
  }
  test::TestMachine tm;
  FakeHardware hw;
};

TEST_F(DiskProbe, NoModelByteOrWindowsNeverTouchesThePorts) {
  hw.Install(tm.m());
  // The first pass is no AT and no Windows, the second an AT with Windows, so each pass has
  // exactly one reason to stay off the ports.
  for (bool windows : {false, true}) {
    ResetDiskAccessState();
    AtClassMachine = windows;  // either not an AT, or Windows runs
    WindowsRunning = windows;
    ProbeHardDisk(0x80);
    EXPECT_FALSE(DirectIDE[0]);
  }
  EXPECT_EQ(hw.identifyCommands, 0);
}

TEST_F(DiskProbe, CmosWithoutTypesMakesABiosOnlyDisk) {
  ProbeFirstDiskWithCmos(0x00);
  EXPECT_TRUE(BiosOnlyDisk[0]);
  EXPECT_EQ(hw.identifyCommands, 0);
}

// The high nibble of CMOS byte 12h is the first disk's type and the low nibble the second's, so
// F0h lists the first disk alone.
TEST_F(DiskProbe, BothCmosNibblesApplyWhicheverDiskIsProbed) {
  ProbeFirstDiskWithCmos(0xF0);
  EXPECT_TRUE(DirectIDE[0]);
  EXPECT_FALSE(DirectIDE[1]);
  EXPECT_EQ(hw.identifyCommands, 1);
}

// FFh has the busy bit set too, so a wait that merely watched for busy to clear would not end on
// it.
TEST_F(DiskProbe, StatusFFhEndsTheIdentifyWaitAtOnce) {
  hw.identifyStatus = {0xFF, 0xFF};
  ProbeFirstDiskWithCmos(0xFF);
  EXPECT_FALSE(DirectIDE[0]);
  EXPECT_FALSE(DirectBootOK[0]);
}

// The default CMOS byte and IDENTIFY status both speak against a second disk, which leaves the
// BIOS read as the reason to count it.
TEST_F(DiskProbe, SecondDiskCountsWhenTheBiosReadsIt) {
  hw.biosReads = {true, true};
  hw.Install(tm.m());
  ProbeHardDisk(0x80);
  ProbeHardDisk(0x81);
  EXPECT_EQ(HardDiskCount, 2);
}

struct PartitionCase {
  int activeSlot;  // -1: none
  bool signature;
  bool expected;
};

class ActivePartition : public DiskProbe, public ::testing::WithParamInterface<PartitionCase> {};

TEST_P(ActivePartition, FoundOnlyWithSignatureAndActiveEntry) {
  const PartitionCase& c = GetParam();
  // Entries are 16 bytes from 1BEh on and 80h marks the active one: slot 2 is at 1BEh + 20h =
  // 1DEh.
  if (c.activeSlot >= 0) hw.mbr[static_cast<size_t>(0x1BE + 16 * c.activeSlot)] = 0x80;
  if (!c.signature) hw.mbr[511] = 0;
  hw.Install(tm.m());
  FindActivePartition(0x80);
  EXPECT_EQ(ActivePartitionFound, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Mbr, ActivePartition,
                         ::testing::Values(PartitionCase{0, true, true},
                                           PartitionCase{2, true, true},
                                           PartitionCase{3, true, true},
                                           PartitionCase{-1, true, false},
                                           PartitionCase{0, false, false}));

// With every read failing, one request makes two attempts and a single reset (function 00h).
TEST_F(DiskProbe, SectorIOFallsBackToTheBiosAndResetsAfterTwoFailures) {
  int reads = 0, resets = 0;
  tm.m().interrupts().Install(0x13, [&](machine::Registers& r) {
    if (r.ah() == 0x02) {
      ++reads;
      r.carry = true;
    }
    if (r.ah() == 0x00) ++resets;
  });
  SectorIO('r', 0, 0, 0, 1, 1);
  EXPECT_FALSE(DiskOpOK);
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(resets, 1);
}

// Cylinder 2FFh is split: its low byte FFh goes to CH, and its top two bits (value 2) go to bits 6
// and 7 of CL above sector 9, giving 9 + 80h = 89h.
TEST_F(DiskProbe, BiosRegistersCarryCylinderHighBitsInCL) {
  machine::Registers seen;
  tm.m().interrupts().Install(0x13, [&](machine::Registers& r) { seen = r; });
  BiosSectorIO('W', 0x80, 3, 0x2FF, 9, 1);
  EXPECT_EQ(seen.ah(), 0x03);
  EXPECT_EQ(seen.ch(), 0xFF);
  EXPECT_EQ(seen.cl(), 9 + 2 * 0x40);
  EXPECT_EQ(seen.dh(), 3);
  EXPECT_EQ(seen.dl(), 0x80);
}

}  // namespace
}  // namespace kestrum
