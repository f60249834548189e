/*
 * Moves disk sectors through one shared buffer, either by BIOS interrupt 13h or straight through
 * the controller's ports, and works out at start-up which way a hard disk can take. Transfers
 * return nothing: the outcome is in DiskOpOK and the data in SectorBuffer, so a caller must look
 * at both before the next transfer. ProbeHardDisk sets the per-disk flags that SectorIO and
 * FindActivePartition choose by, so it has to run before them.
 */
#include "system/disk_access.h"

#include <algorithm>

#include "rtl/dos_calls.h"
#include "system/environment.h"

namespace kestrum {

namespace {

// Primary AT disk controller.
constexpr uint16_t kDataPort = 0x1F0, kCountPort = 0x1F2, kSectorPort = 0x1F3,
                   kCylinderLowPort = 0x1F4, kCylinderHighPort = 0x1F5, kDriveHeadPort = 0x1F6,
                   kCommandPort = 0x1F7, kStatusPort = 0x1F7;
constexpr uint8_t kReadNoRetry = 0x21, kWriteNoRetry = 0x31, kIdentify = 0xEC;
constexpr uint8_t kStatusReadyWithData = 0x58, kNoController = 0xFF;
constexpr unsigned kIdentifyReads = 65520;
// The transfer's status wait is bounded too: a controller that never reports
// ready fails the direct transfer, and the caller falls back to the BIOS.
constexpr unsigned kTransferStatusReads = 65520;
constexpr unsigned kWordsPerSector = 256;

bool IsRead(char op) {
  return op == 'R' || op == 'r';
}

// Any number but 0x81 gives slot 0, floppy drives included, which is why SectorIO tests for 0x80
// and up before it uses a slot.
size_t DiskIndex(uint8_t drive) {
  return drive == 0x81 ? 1 : 0;
}

// Leaves the low four bits free for the head: drive 0x81 gives 0xB0, and head 3 added to it makes
// 0xB3.
uint8_t DriveSelect(uint8_t drive) {
  return static_cast<uint8_t>(0xA0 + (drive - 0x80) * 0x10);
}

rtl::Registers TransferRegisters(char op, uint8_t drive, uint8_t head, uint16_t cylinder,
                                 uint8_t sector, uint8_t count) {
  rtl::Registers regs;
  regs.set_ah(IsRead(op) ? 0x02 : 0x03);
  regs.set_al(count);
  regs.set_ch(static_cast<uint8_t>(cylinder & 0xFF));
  // The cylinder has ten bits here, the top two sharing CL with the sector: cylinder 0x234 and
  // sector 5 give CH 0x34 and CL 0x85. A sector above 63 would run into those bits.
  regs.set_cl(static_cast<uint8_t>(sector + ((cylinder >> 8) & 0x03) * 0x40));
  regs.set_dh(head);
  regs.set_dl(drive);
  regs.transferBuffer = SectorBuffer.data();
  regs.transferBufferBytes = static_cast<uint32_t>(SectorBuffer.size());
  return regs;
}

}  // namespace

void ResetDisk(uint8_t drive) {
  rtl::Registers regs;
  regs.set_ah(0x00);
  regs.set_dl(drive);
  rtl::Intr(0x13, regs);
}

void BiosSectorIO(char op, uint8_t drive, uint8_t head, uint16_t cylinder, uint8_t sector,
                  uint8_t count) {
  if (IsRead(op)) SectorBuffer.fill(0);
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Filled anew for each try, because the interrupt hands its results back in the same
    // registers.
    rtl::Registers regs = TransferRegisters(op, drive, head, cylinder, sector, count);
    rtl::Intr(0x13, regs);
    DiskOpOK = !regs.carry;
    if (DiskOpOK) return;
  }
}

void DirectSectorIO(char op, uint8_t drive, uint8_t head, uint16_t cylinder, uint8_t sector,
                    uint8_t count) {
  // Failure is assumed up front, so the early return on a controller that is not ready already
  // reports it.
  DiskOpOK = false;
  if (IsRead(op)) std::fill(SectorBuffer.begin(), SectorBuffer.begin() + 512, uint8_t{0});
  ResetDisk(drive);
  rtl::OutPort(kDriveHeadPort, static_cast<uint8_t>(DriveSelect(drive) + head));
  rtl::OutPort(kCountPort, count);
  rtl::OutPort(kSectorPort, sector);
  rtl::OutPort(kCylinderLowPort, static_cast<uint8_t>(cylinder & 0xFF));
  rtl::OutPort(kCylinderHighPort, static_cast<uint8_t>(cylinder >> 8));
  rtl::OutPort(kCommandPort, IsRead(op) ? kReadNoRetry : kWriteNoRetry);
  bool ready = false;
  for (unsigned reads = 0; reads < kTransferStatusReads && !ready; ++reads) {
    const uint8_t status = rtl::InPort(kStatusPort);
    ready = status >= 0x50 && status <= 0x59;
  }
  if (!ready) return;
  for (unsigned w = 0; w < kWordsPerSector; ++w) {
    if (IsRead(op)) {
      const uint16_t word = rtl::InPortW(kDataPort);
      SectorBuffer[2 * w] = static_cast<uint8_t>(word & 0xFF);
      SectorBuffer[2 * w + 1] = static_cast<uint8_t>(word >> 8);
    } else {
      rtl::OutPortW(kDataPort,
                    static_cast<uint16_t>(SectorBuffer[2 * w] | (SectorBuffer[2 * w + 1] << 8)));
    }
  }
  DiskOpOK = true;
}

void SectorIO(char op, uint8_t drive, uint8_t head, uint16_t cylinder, uint8_t sector,
              uint8_t count) {
  if (drive >= 0x80 && !BiosOnlyDisk[DiskIndex(drive)] && AtClassMachine &&
      DirectIDE[DiskIndex(drive)] && UseDirectIDE) {
    DirectSectorIO(op, drive, head, cylinder, sector, count);
    if (DiskOpOK) return;
  }
  // Reached after a failed port transfer as well as when the port path was ruled out; later calls
  // keep to the BIOS until the flag is raised again.
  UseDirectIDE = false;
  BiosSectorIO(op, drive, head, cylinder, sector, count);
  if (!DiskOpOK) ResetDisk(drive);
}

void ProbeHardDisk(uint8_t drive) {
  const size_t disk = DiskIndex(drive);
  if (WindowsRunning || !AtClassMachine) {
    DirectIDE[disk] = false;
    return;
  }
  rtl::OutPort(0x70, 0x12);
  const uint8_t types = rtl::InPort(0x71);
  // Both nibbles apply whichever disk is probed.
  if ((types >> 4) == 0) DirectIDE[0] = false;
  if ((types & 0x0F) == 0) DirectIDE[1] = false;
  // A types byte of 0xF0 rules out direct access for disk 1 only, and ownTypeZero is then true
  // only when 0x81 is the disk being probed.
  const bool ownTypeZero = disk == 0 ? (types >> 4) == 0 : (types & 0x0F) == 0;

  BiosSectorIO('R', drive, 0, 0, 1, 1);
  const bool biosReads = DiskOpOK;
  if (biosReads && drive == 0x81) HardDiskCount = 2;
  // The BIOS reads this disk although its type nibble is 0, so SectorIO must keep to the BIOS for
  // it.
  BiosOnlyDisk[disk] = biosReads && ownTypeZero;
  if (BiosOnlyDisk[disk]) return;

  ResetDisk(drive);
  if (DirectIDE[disk]) {
    DirectIDE[disk] = false;
    rtl::OutPort(kDriveHeadPort, DriveSelect(drive));
    rtl::OutPort(kCommandPort, kIdentify);
    uint8_t status = rtl::InPort(kStatusPort);
    // 0xFF has the busy bit set too, so without its own test that status would be polled to the
    // limit.
    for (unsigned reads = 0; reads < kIdentifyReads && (status & 0x80) != 0 &&
                             status != kStatusReadyWithData && status != kNoController;
         ++reads) {
      status = rtl::InPort(kStatusPort);
    }
    DirectIDE[disk] = status == kStatusReadyWithData;
    // The identification data is drained and dropped; the drain is bounded so
    // that a controller stuck with data ready cannot hold the start-up.
    for (unsigned words = 0;
         DirectIDE[disk] && status == kStatusReadyWithData && words < kIdentifyReads; ++words) {
      rtl::InPortW(kDataPort);
      status = rtl::InPort(kStatusPort);
    }
  }
  ResetDisk(drive);
  if (DirectIDE[disk]) {
    // SectorIO takes the port path only while this flag is up, so it is raised just for the test
    // read.
    UseDirectIDE = true;
    SectorIO('R', drive, 0, 0, 2, 1);
    DirectBootOK[disk] = DiskOpOK && HasBootSignature() && SectorBuffer[0] == 0xEB;
    UseDirectIDE = false;
  }
}

void FindActivePartition(uint8_t drive) {
  ActivePartitionFound = false;
  if (DirectBootOK[DiskIndex(drive)]) {
    UseDirectIDE = true;
    SectorIO('R', drive, 0, 0, 1, 1);
  } else {
    BiosSectorIO('R', drive, 0, 0, 1, 1);
  }
  if (!DiskOpOK || !HasBootSignature()) return;
  // Looks at four entries of 16 bytes, at 0x1BE, 0x1CE, 0x1DE and 0x1EE, and stops at the first
  // one marked 0x80.
  for (size_t entry = 0x1BE; entry <= 0x1EE; entry += 16) {
    if (SectorBuffer[entry] == 0x80) {
      ActivePartitionFound = true;
      return;
    }
  }
}

bool HasBootSignature() {
  return SectorBuffer[510] == 0x55 && SectorBuffer[511] == 0xAA;
}

// DirectIDE has to start as true, because ProbeHardDisk only confirms or withdraws it: a false
// left from an earlier run would skip the identify test.
void ResetDiskAccessState() {
  SectorBuffer.fill(0);
  DiskOpOK = false;
  UseDirectIDE = false;
  DirectIDE = {true, true};
  BiosOnlyDisk = {};
  DirectBootOK = {};
  HardDiskCount = 1;
  ActivePartitionFound = false;
}

}  // namespace kestrum
