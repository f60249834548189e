#pragma once
// The BIOS disk service, INT 13h: reset (00h), status of the last operation
// (01h), read (02h) and write (03h) by cylinder, head and sector, drive
// parameters (08h) and disk type (15h). Failures set carry and give the BIOS
// status in AH: 01h bad command, 02h address mark not found, 03h write
// protected, 04h sector not found, 80h time-out (no diskette in the drive).
#include <cstdint>
#include <functional>

#include "machine/core/memory.h"
#include "machine/core/registers.h"
#include "machine/disk/geometry.h"
#include "machine/disk/sector_device.h"

namespace machine {

namespace bios_status {
inline constexpr uint8_t kOk = 0x00;
inline constexpr uint8_t kBadCommand = 0x01;
inline constexpr uint8_t kAddressMark = 0x02;
inline constexpr uint8_t kWriteProtected = 0x03;
inline constexpr uint8_t kSectorNotFound = 0x04;
inline constexpr uint8_t kTimeout = 0x80;
}  // namespace bios_status

// One BIOS drive: its device (null: the drive exists but holds no medium) and geometry.
struct BiosUnit {
  SectorDevice* device = nullptr;
  Geometry geometry;
};

class BiosDisk {
 public:
  // Answers for a BIOS drive number; false when there is no such drive.
  using Resolver = std::function<bool(uint8_t drive, BiosUnit& out)>;
  // `diskettes` and `hardDisks`: how many drives AH=08h reports;
  // `answerMonitorCheck`: the resident monitor's check is answered here.
  BiosDisk(Resolver resolver, Memory& memory, bool answerMonitorCheck, uint8_t diskettes,
           uint8_t hardDisks);
  void Handle(Registers& r);

 private:
  void Finish(Registers& r, uint8_t drive, uint8_t status);
  void Transfer(Registers& r, bool write);
  void Parameters(Registers& r);
  uint8_t* Buffer(Registers& r, uint32_t bytes);

  Resolver resolver_;
  Memory& memory_;
  bool answerMonitorCheck_;
  uint8_t diskettes_, hardDisks_;
  uint8_t lastDisketteStatus_ = 0, lastHardDiskStatus_ = 0;
};

}  // namespace machine
