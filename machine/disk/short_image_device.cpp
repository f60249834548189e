/*
 * Bounds reads of a truncated image by the sectors it really holds, and works out from a FAT boot
 * sector how many its volume claims.
 */
#include "machine/disk/short_image_device.h"

#include "machine/core/little_endian.h"

namespace machine {

ShortImageDevice::ShortImageDevice(std::shared_ptr<SectorDevice> present, uint64_t claimed)
    : present_(std::move(present)), claimed_(claimed) {}

SectorStatus ShortImageDevice::Read(uint64_t first, uint32_t count, uint8_t* out) {
  const uint64_t held = present_->SectorCount();
  // Testing count first keeps held - count from wrapping: with 100 sectors held, a read of 8 may
  // start at 92 at the latest.
  if (count > held || first > held - count) return SectorStatus::kOutOfRange;
  return present_->Read(first, count, out);
}

SectorStatus ShortImageDevice::Write(uint64_t, uint32_t, const uint8_t*) {
  return SectorStatus::kWriteProtected;
}

uint64_t ClaimedVolumeSectors(const uint8_t* boot) {
  const uint32_t bytesPerSector = Le16(boot + 0x0B);
  if (bytesPerSector < SectorDevice::kSectorBytes || bytesPerSector > 4096 ||
      bytesPerSector % SectorDevice::kSectorBytes != 0) {
    return 0;
  }
  const uint16_t small = Le16(boot + 0x13);
  const uint64_t total = small != 0 ? small : Le32(boot + 0x20);
  // Rescales to 512-byte units: 1000 sectors of 2048 bytes give 4000.
  return total * (bytesPerSector / SectorDevice::kSectorBytes);
}

}  // namespace machine
