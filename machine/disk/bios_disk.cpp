/*
 * Serves INT 13h by reading the request from a Registers block and writing the answer back into
 * it. Handle() picks the function; Transfer() asks the resolver for the unit behind DL, turns the
 * CHS address into a sector number, finds a buffer and calls the device. Finish() keeps AH, carry,
 * the remembered status and the BIOS data area in step. The disk type call and an answered monitor
 * check bypass it, so they leave the remembered status alone.
 */
#include "machine/disk/bios_disk.h"

namespace machine {

namespace {

constexpr uint16_t kDisketteStatusOffset = 0x41;  // BIOS data area
constexpr uint16_t kHardDiskStatusOffset = 0x74;

// An absent medium maps to the same time-out that Transfer() gives before it reaches the device.
// The return after the switch covers a value outside the enumerators.
uint8_t StatusOf(SectorStatus status) {
  switch (status) {
    case SectorStatus::kOk:
      return bios_status::kOk;
    case SectorStatus::kOutOfRange:
      return bios_status::kSectorNotFound;
    case SectorStatus::kWriteProtected:
      return bios_status::kWriteProtected;
    case SectorStatus::kNotReady:
      return bios_status::kTimeout;
    case SectorStatus::kIoError:
      return bios_status::kAddressMark;
  }
  return bios_status::kBadCommand;
}

}  // namespace

BiosDisk::BiosDisk(Resolver resolver, Memory& memory, bool answerMonitorCheck, uint8_t diskettes,
                   uint8_t hardDisks)
    : resolver_(std::move(resolver)),
      memory_(memory),
      answerMonitorCheck_(answerMonitorCheck),
      diskettes_(diskettes),
      hardDisks_(hardDisks) {}

// Bit 7 of the drive number decides which of the two statuses is replaced, so a hard-disk error
// does not disturb the diskette one. AL is left to the caller.
void BiosDisk::Finish(Registers& r, uint8_t drive, uint8_t status) {
  r.set_ah(status);
  r.carry = status != bios_status::kOk;
  if (drive & 0x80) {
    lastHardDiskStatus_ = status;
    memory_.Poke(Memory::kBdaSegment, kHardDiskStatusOffset, status);
  } else {
    lastDisketteStatus_ = status;
    memory_.Poke(Memory::kBdaSegment, kDisketteStatusOffset, status);
  }
}

uint8_t* BiosDisk::Buffer(Registers& r, uint32_t bytes) {
  // A host buffer that is too small fails the call; it does not fall back to ES:BX.
  if (r.transferBuffer) return r.transferBufferBytes >= bytes ? r.transferBuffer : nullptr;
  // Without a host buffer the transfer goes to ES:BX in the machine's memory.
  const uint32_t linear = Memory::Linear(r.es, r.bx);
  return linear + bytes <= Memory::kSize ? memory_.Data() + linear : nullptr;
}

void BiosDisk::Handle(Registers& r) {
  // The resident monitor's installation check rides on INT 13h when it is set so.
  if (r.ax == 0xFA00 && r.dx == 0x5945) {
    if (answerMonitorCheck_) {
      r.di = 0x4559;
      r.bx = 0x2F00;
      r.carry = false;
    } else {
      // DL is 45h here, so bit 7 is clear and the refusal is remembered as a diskette status.
      Finish(r, r.dl(), bios_status::kBadCommand);
    }
    return;
  }
  const uint8_t drive = r.dl();
  switch (r.ah()) {
    case 0x00: {  // reset
      BiosUnit unit;
      Finish(r, drive, resolver_(drive, unit) ? bios_status::kOk : bios_status::kBadCommand);
      return;
    }
    case 0x01: {  // status of the last operation
      const uint8_t last = (drive & 0x80) ? lastHardDiskStatus_ : lastDisketteStatus_;
      // Finish() stores the same value again, so asking twice gives the same answer, with carry
      // set both times after a failure.
      Finish(r, drive, last);
      r.set_al(last);
      return;
    }
    case 0x02:
      Transfer(r, false);
      return;
    case 0x03:
      Transfer(r, true);
      return;
    case 0x08:
      Parameters(r);
      return;
    case 0x15: {  // disk type
      BiosUnit unit;
      if (!resolver_(drive, unit)) {
        // AH=00h with carry clear is the answer for a drive that does not exist, not an error.
        r.set_ah(0x00);
        r.carry = false;
        return;
      }
      if (drive & 0x80) {
        // CX:DX holds the sector count, high word first: 205,632 sectors (32340h) give CX=0003h
        // and DX=2340h.
        const uint64_t count = unit.device ? unit.device->SectorCount() : 0;
        r.cx = static_cast<uint16_t>(count >> 16);
        r.dx = static_cast<uint16_t>(count);
        r.set_ah(0x03);
      } else {
        r.set_ah(0x02);  // a diskette drive that reports a changed medium
      }
      r.carry = false;
      return;
    }
    default:
      Finish(r, drive, bios_status::kBadCommand);
      return;
  }
}

void BiosDisk::Transfer(Registers& r, bool write) {
  const uint8_t drive = r.dl();
  const uint32_t count = r.al();
  // Cleared once the count is saved, so every failing exit below reports zero sectors moved.
  r.set_al(0);
  BiosUnit unit;
  if (!resolver_(drive, unit)) return Finish(r, drive, bios_status::kBadCommand);
  if (!unit.device || !unit.device->IsPresent()) return Finish(r, drive, bios_status::kTimeout);
  // 128 sectors are 65,536 bytes, the size of one real-mode segment.
  if (count == 0 || count > 128) return Finish(r, drive, bios_status::kBadCommand);
  // CL carries cylinder bits 8 and 9 in its top two bits: CH=2Ch with CL=41h means cylinder 12Ch
  // (300), sector 1.
  const uint32_t cylinder = r.ch() | ((uint32_t{r.cl()} & 0xC0) << 2);
  const uint32_t sector = r.cl() & 0x3F;
  const auto lba = unit.geometry.ToLba(cylinder, r.dh(), sector);
  // ToLba() checks only the first sector. The run may cross tracks and heads, but must end within
  // the device.
  if (!lba || *lba + count > unit.device->SectorCount()) {
    return Finish(r, drive, bios_status::kSectorNotFound);
  }
  uint8_t* buffer = Buffer(r, count * SectorDevice::kSectorBytes);
  if (!buffer) return Finish(r, drive, bios_status::kBadCommand);
  if (write && unit.device->IsWriteProtected()) {
    return Finish(r, drive, bios_status::kWriteProtected);
  }
  SectorStatus status =
      write ? unit.device->Write(*lba, count, buffer) : unit.device->Read(*lba, count, buffer);
  // A write counts as done only once it reached the image.
  if (status == SectorStatus::kOk && write) status = unit.device->Flush();
  Finish(r, drive, StatusOf(status));
  if (status == SectorStatus::kOk) r.set_al(static_cast<uint8_t>(count));
}

void BiosDisk::Parameters(Registers& r) {
  const uint8_t drive = r.dl();
  BiosUnit unit;
  if (!resolver_(drive, unit)) return Finish(r, drive, bios_status::kBadCommand);
  Geometry g = unit.geometry;
  // Without this, a unit with an empty geometry would make cylinders - 1 wrap around.
  if (g.cylinders == 0) g = Geometry{80, 2, 18};
  const uint32_t maxCylinder = g.cylinders - 1;
  r.set_ch(static_cast<uint8_t>(maxCylinder));
  // CH, CL and DH return highest numbers, not counts. 1024 cylinders of 63 sectors give 1023, so
  // CH=FFh and CL=3Fh | C0h = FFh.
  r.set_cl(static_cast<uint8_t>((g.sectorsPerTrack & 0x3F) | ((maxCylinder >> 2) & 0xC0)));
  r.set_dh(static_cast<uint8_t>(g.heads - 1));
  if (drive & 0x80) {
    r.set_dl(hardDisks_);
  } else {
    r.set_dl(diskettes_);
    const uint32_t sectors = g.cylinders * g.heads * g.sectorsPerTrack;
    // Tested from the largest size down; the codes themselves do not rise with size. 80 x 2 x 15 =
    // 2400 sectors gives 02h, while 80 x 2 x 9 = 1440 gives 03h.
    r.set_bl(sectors >= 5760   ? 0x05
             : sectors >= 2880 ? 0x04
             : sectors >= 2400 ? 0x02
             : sectors >= 1440 ? 0x03
                               : 0x01);
  }
  r.set_al(0);
  Finish(r, drive, bios_status::kOk);
}

}  // namespace machine
