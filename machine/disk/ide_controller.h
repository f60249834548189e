#pragma once
// The primary AT disk controller, ports 1F0h-1F7h, with the two hard disks
// master (80h) and slave (81h): CHS read (20h/21h) and write (30h/31h)
// sectors, IDENTIFY DEVICE (ECh), 256-word transfers through the data port.
// Status 1F7h: 50h ready, 58h while data waits, 51h with the error register
// set after a failed command, FFh when the selected disk is not there.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "machine/core/interrupts.h"
#include "machine/disk/geometry.h"
#include "machine/disk/sector_device.h"

namespace machine {

class IdeController {
 public:
  // Unit 0 master, 1 slave; false when that disk is not attached.
  using Resolver = std::function<bool(int unit, SectorDevice*& device, Geometry& geometry)>;
  explicit IdeController(Resolver resolver) : resolver_(std::move(resolver)) {}
  void Install(Ports& ports);

  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);
  uint16_t InW(uint16_t port);
  void OutW(uint16_t port, uint16_t value);

  static constexpr uint8_t kReady = 0x50, kDataRequest = 0x58, kError = 0x51, kNoDisk = 0xFF;

 private:
  enum class Phase : uint8_t { kIdle, kReading, kWriting };
  int Unit() const { return (driveHead_ >> 4) & 1; }
  void Command(uint8_t command);
  void Fail(uint8_t error);
  bool LoadSector();  // the next sector of a read into the buffer
  void SectorDone();  // one sector's 256 words moved
  uint8_t Status();
  std::optional<uint64_t> CurrentLba(const Geometry& g) const;
  void Advance(const Geometry& g);

  Resolver resolver_;
  uint8_t features_ = 0, error_ = 0, count_ = 0, sector_ = 1, cylLow_ = 0, cylHigh_ = 0;
  uint8_t driveHead_ = 0xA0, status_ = kReady;
  Phase phase_ = Phase::kIdle;
  bool identify_ = false;
  uint32_t remaining_ = 0;
  std::array<uint8_t, 512> buffer_{};
  uint32_t at_ = 0;  // byte position in buffer_
};

}  // namespace machine
