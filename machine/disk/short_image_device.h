#pragma once
// A disk image shorter than the volume on it says it is, as old transfers
// leave them: the sectors the file holds read as they are, the missing ones
// as sectors that cannot be found, and nothing is written, so the copy is
// never made longer or changed by the scan.
#include <memory>

#include "machine/disk/sector_device.h"

namespace machine {

class ShortImageDevice : public SectorDevice {
 public:
  // `present`: what the file holds; `claimed`: the sectors the volume counts
  // (more than `present` has).
  ShortImageDevice(std::shared_ptr<SectorDevice> present, uint64_t claimed);

  uint64_t SectorCount() const override { return claimed_; }
  bool IsWriteProtected() const override { return true; }
  SectorStatus Read(uint64_t first, uint32_t count, uint8_t* out) override;
  SectorStatus Write(uint64_t first, uint32_t count, const uint8_t* in) override;

 private:
  std::shared_ptr<SectorDevice> present_;
  uint64_t claimed_;
};

// The sectors of 512 bytes that the FAT boot sector `boot` says its volume
// has; 0 when its fields give no such count.
uint64_t ClaimedVolumeSectors(const uint8_t* boot);

}  // namespace machine
