#pragma once
// What can be in a diskette drive besides an image: nothing (every access
// "not ready"), or a host directory, whose BIOS side is a stand-in 1.44M
// diskette that answers the boot-sector read with a FAT12 boot sector of its
// own and keeps what is written to it in memory.
#include <map>
#include <memory>
#include <vector>

#include "machine/disk/sector_device.h"

namespace machine {

class EmptyDiskette : public SectorDevice {
 public:
  uint64_t SectorCount() const override { return 0; }
  bool IsWriteProtected() const override { return false; }
  bool IsPresent() const override { return false; }
  SectorStatus Read(uint64_t, uint32_t, uint8_t*) override { return SectorStatus::kNotReady; }
  SectorStatus Write(uint64_t, uint32_t, const uint8_t*) override {
    return SectorStatus::kNotReady;
  }
};

class HostDiskette : public SectorDevice {
 public:
  static constexpr uint64_t kSectors = 2880;
  explicit HostDiskette(bool writeProtected);
  uint64_t SectorCount() const override { return kSectors; }
  bool IsWriteProtected() const override { return writeProtected_; }
  SectorStatus Read(uint64_t first, uint32_t count, uint8_t* out) override;
  SectorStatus Write(uint64_t first, uint32_t count, const uint8_t* in) override;
  // The boot sector a fresh stand-in diskette starts with.
  static std::vector<uint8_t> BootSector();

 private:
  bool writeProtected_;
  std::map<uint64_t, std::vector<uint8_t>> written_;
};

}  // namespace machine
