/*
 * Emulates the disk controller as a small state machine driven by port accesses. The guest fills
 * the address and count registers, and a write to the command port starts a transfer by setting
 * the phase, the status and the position in the one-sector buffer. Data port accesses then move
 * words through that buffer, and the word that completes a sector triggers the disk write or the
 * load of the next sector. The resolver is asked again at each step, so a disk that goes away is
 * noticed in the middle of a transfer.
 */
#include "machine/disk/ide_controller.h"

#include <cstring>
#include <string>

#include "machine/core/little_endian.h"

namespace machine {

namespace {

// IDENTIFY strings are stored with the two characters of each word swapped.
void PutIdentifyString(uint8_t* words, size_t firstWord, size_t wordCount, const std::string& s) {
  for (size_t i = 0; i < wordCount * 2; ++i) {
    const char c = i < s.size() ? s[i] : ' ';
    // i ^ 1 swaps the pair: for text at word 10, character 0 lands in byte 21 and character 1 in
    // byte 20. Short strings are padded with spaces to the full field.
    words[(firstWord * 2) + (i ^ 1)] = static_cast<uint8_t>(c);
  }
}

void PutWord(uint8_t* words, size_t index, uint16_t v) {
  PutLe16(words + index * 2, v);
}

}  // namespace

void IdeController::Install(Ports& ports) {
  ports.InstallRange(
      0x1F0, 0x1F7, [this](uint16_t p) { return In(p); },
      [this](uint16_t p, uint8_t v) { Out(p, v); }, [this](uint16_t p) { return InW(p); },
      [this](uint16_t p, uint16_t v) { OutW(p, v); });
}

uint8_t IdeController::Status() {
  // Looked up at each status read, so a missing disk reads as kNoDisk whatever status_ holds for
  // the other unit.
  SectorDevice* device = nullptr;
  Geometry g;
  if (!resolver_(Unit(), device, g) || !device) return kNoDisk;
  return status_;
}

uint8_t IdeController::In(uint16_t port) {
  switch (port & 7) {
    case 0: {
      const uint16_t w = InW(port);
      return static_cast<uint8_t>(w);
    }
    case 1:
      return error_;
    case 2:
      return count_;
    case 3:
      return sector_;
    case 4:
      return cylLow_;
    case 5:
      return cylHigh_;
    case 6:
      return driveHead_;
    default:
      return Status();
  }
}

void IdeController::Out(uint16_t port, uint8_t value) {
  switch (port & 7) {
    case 0:
      OutW(port, value);
      return;
    case 1:
      features_ = value;
      return;
    case 2:
      count_ = value;
      return;
    case 3:
      sector_ = value;
      return;
    case 4:
      cylLow_ = value;
      return;
    case 5:
      cylHigh_ = value;
      return;
    case 6:
      driveHead_ = value;
      return;
    default:
      Command(value);
      return;
  }
}

uint16_t IdeController::InW(uint16_t port) {
  if ((port & 7) != 0) return static_cast<uint16_t>(In(port) | (In(port) << 8));
  // Outside a read, the data port gives all ones and the buffer position stays put.
  if (phase_ != Phase::kReading || Status() == kNoDisk) return 0xFFFF;
  // The word is taken before SectorDone, which may load the next sector over the buffer. While a
  // transfer runs, at_ is even and below 512, since it moves by 2 and goes back to 0 at the end of
  // the buffer.
  const uint16_t w = Le16(&buffer_[at_]);
  at_ += 2;
  if (at_ >= buffer_.size()) SectorDone();
  return w;
}

void IdeController::OutW(uint16_t port, uint16_t value) {
  if ((port & 7) != 0) return Out(port, static_cast<uint8_t>(value));
  if (phase_ != Phase::kWriting || Status() == kNoDisk) return;
  PutLe16(&buffer_[at_], value);
  at_ += 2;
  if (at_ >= buffer_.size()) SectorDone();
}

// Going idle ends the transfer: later data port accesses are ignored until a new command starts
// one.
void IdeController::Fail(uint8_t error) {
  error_ = error;
  status_ = kError;
  phase_ = Phase::kIdle;
}

std::optional<uint64_t> IdeController::CurrentLba(const Geometry& g) const {
  // Low byte 34h and high byte 12h make cylinder 1234h. The head is the low four bits of
  // driveHead_; a sector register of 0 gives no address.
  const uint32_t cylinder = cylLow_ | (uint32_t{cylHigh_} << 8);
  return g.ToLba(cylinder, driveHead_ & 0x0F, sector_);
}

// After each sector the task file moves on to the next, as the drive does.
void IdeController::Advance(const Geometry& g) {
  if (sector_ < g.sectorsPerTrack) {
    ++sector_;
    return;
  }
  // The carry runs from sector to head to cylinder. With 16 heads of 63 sectors, cylinder 255,
  // head 15, sector 63 is followed by cylinder 256, head 0, sector 1, so cylLow_ becomes 0 and
  // cylHigh_ 1.
  sector_ = 1;
  uint32_t head = (driveHead_ & 0x0F) + 1u;
  if (head >= g.heads) {
    head = 0;
    const uint32_t cylinder = (cylLow_ | (uint32_t{cylHigh_} << 8)) + 1u;
    cylLow_ = static_cast<uint8_t>(cylinder);
    cylHigh_ = static_cast<uint8_t>(cylinder >> 8);
  }
  // The high four bits are kept because they hold the selected unit.
  driveHead_ = static_cast<uint8_t>((driveHead_ & 0xF0) | head);
}

bool IdeController::LoadSector() {
  SectorDevice* device = nullptr;
  Geometry g;
  if (!resolver_(Unit(), device, g) || !device) return false;
  const auto lba = CurrentLba(g);
  if (!lba || device->Read(*lba, 1, buffer_.data()) != SectorStatus::kOk) {
    Fail(0x10);  // ID not found
    return false;
  }
  // Data is announced only once the sector is in the buffer; a failed read has already gone
  // through Fail.
  at_ = 0;
  phase_ = Phase::kReading;
  status_ = kDataRequest;
  return true;
}

void IdeController::SectorDone() {
  at_ = 0;
  // IDENTIFY data is a single block that belongs to no sector, so neither the count nor the
  // address registers move.
  if (identify_) {
    identify_ = false;
    phase_ = Phase::kIdle;
    status_ = kReady;
    return;
  }
  SectorDevice* device = nullptr;
  Geometry g;
  if (!resolver_(Unit(), device, g) || !device) return Fail(0x04);
  if (phase_ == Phase::kWriting) {
    // The write goes to the address as it stands before Advance. If it fails, the registers still
    // name the sector that failed.
    const auto lba = CurrentLba(g);
    if (!lba || device->Write(*lba, 1, buffer_.data()) != SectorStatus::kOk) return Fail(0x10);
    device->Flush();
  }
  --remaining_;
  Advance(g);
  if (remaining_ == 0) {
    phase_ = Phase::kIdle;
    status_ = kReady;
    return;
  }
  if (phase_ == Phase::kReading) {
    LoadSector();
  } else {
    // The next sector of a write has to come from the guest, so the controller just asks for more
    // data.
    status_ = kDataRequest;
  }
}

void IdeController::Command(uint8_t command) {
  SectorDevice* device = nullptr;
  Geometry g;
  if (!resolver_(Unit(), device, g) || !device) return;  // nobody answers
  error_ = 0;
  identify_ = false;
  // The count register has eight bits, and 0 stands for 256 sectors.
  remaining_ = count_ == 0 ? 256 : count_;
  switch (command) {
    case 0x20:
    case 0x21:
      LoadSector();
      return;
    case 0x30:
    case 0x31: {
      const auto lba = CurrentLba(g);
      if (!lba) return Fail(0x10);
      // Refused before any data is asked for, so the guest does not send a sector that cannot be
      // stored.
      if (device->IsWriteProtected()) return Fail(0x40);  // uncorrectable: the image refuses
      at_ = 0;
      phase_ = Phase::kWriting;
      status_ = kDataRequest;
      return;
    }
    case 0xEC: {
      buffer_.fill(0);
      uint8_t* w = buffer_.data();
      PutWord(w, 0, 0x0040);  // fixed disk
      PutWord(w, 1, static_cast<uint16_t>(g.cylinders));
      PutWord(w, 3, static_cast<uint16_t>(g.heads));
      PutWord(w, 6, static_cast<uint16_t>(g.sectorsPerTrack));
      PutIdentifyString(w, 10, 10, "KESTRUM000" + std::to_string(Unit()));
      PutIdentifyString(w, 23, 4, "1.0");
      PutIdentifyString(w, 27, 20, "KESTRUM IMAGE DISK");
      PutWord(w, 49, 0x0200);  // LBA supported
      const uint64_t total = device->SectorCount();
      PutWord(w, 54, static_cast<uint16_t>(g.cylinders));
      PutWord(w, 55, static_cast<uint16_t>(g.heads));
      PutWord(w, 56, static_cast<uint16_t>(g.sectorsPerTrack));
      // The 32-bit sector total goes low word first: 100000 sectors (186A0h) are stored as 86A0h,
      // then 0001h.
      PutWord(w, 60, static_cast<uint16_t>(total));
      PutWord(w, 61, static_cast<uint16_t>(total >> 16));
      identify_ = true;
      at_ = 0;
      phase_ = Phase::kReading;
      status_ = kDataRequest;
      return;
    }
    case 0x10:  // recalibrate
    case 0x91:  // initialise drive parameters
    case 0xE7:  // flush cache
      if (command == 0xE7) device->Flush();
      phase_ = Phase::kIdle;
      status_ = kReady;
      return;
    default:
      return Fail(0x04);  // aborted
  }
}

}  // namespace machine
