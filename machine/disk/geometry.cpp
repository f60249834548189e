/*
 * Translates between the ways a disk is addressed and works out a plausible geometry for an image
 * that carries none of its own. Both guesses go from the best evidence to the weakest: what the
 * disk's first sector says, then fixed defaults. ToLba is the check that keeps an address inside
 * the geometry chosen.
 */
#include "machine/disk/geometry.h"

#include <algorithm>

#include "machine/core/little_endian.h"

namespace machine {

namespace {

// The size is the product of the geometry and 512-byte sectors: 80 * 2 * 18 * 512 = 1474560 = 1440
// * 1024.
struct StandardFormat {
  uint64_t kilobytes;
  Geometry geometry;
};

constexpr StandardFormat kFormats[] = {
    {160, {40, 1, 8}}, {180, {40, 1, 9}},   {320, {40, 2, 8}},   {360, {40, 2, 9}},
    {720, {80, 2, 9}}, {1200, {80, 2, 15}}, {1440, {80, 2, 18}}, {2880, {80, 2, 36}},
};

}  // namespace

std::optional<uint64_t> Geometry::ToLba(uint32_t cylinder, uint32_t head, uint32_t sector) const {
  if (sector < 1 || sector > sectorsPerTrack || head >= heads || cylinder >= cylinders) {
    return std::nullopt;
  }
  // With 2 heads of 18 sectors, cylinder 1, head 0, sector 1 gives (1 * 2 + 0) * 18 + 0 = 36.
  return (uint64_t{cylinder} * heads + head) * sectorsPerTrack + (sector - 1);
}

std::optional<Geometry> StandardDisketteGeometry(uint64_t bytes) {
  for (const StandardFormat& f : kFormats) {
    if (f.kilobytes * 1024 == bytes) return f.geometry;
  }
  return std::nullopt;
}

Geometry DisketteGeometry(const uint8_t* bootSector, uint64_t sectorCount) {
  if (bootSector) {
    const uint32_t spt = Le16(bootSector + 0x18);
    const uint32_t heads = Le16(bootSector + 0x1A);
    // The lower bounds come first, so a zeroed boot sector never leads to a division by zero.
    if (spt >= 8 && spt <= 63 && heads >= 1 && heads <= 2 && sectorCount % (spt * heads) == 0 &&
        sectorCount / (spt * heads) <= 84 && sectorCount > 0) {
      return Geometry{static_cast<uint32_t>(sectorCount / (spt * heads)), heads, spt};
    }
  }
  if (auto standard = StandardDisketteGeometry(sectorCount * SectorDevice::kSectorBytes)) {
    return *standard;
  }
  // Rounds up so that a partial last cylinder stays reachable: 37 sectors give 2 cylinders.
  const uint32_t cylinders = static_cast<uint32_t>(std::max<uint64_t>(1, (sectorCount + 35) / 36));
  return Geometry{std::min<uint32_t>(cylinders, 255), 2, 18};
}

Geometry HardDiskGeometry(const uint8_t* mbr, uint64_t sectorCount) {
  uint32_t heads = 0, spt = 0;
  if (mbr && mbr[510] == 0x55 && mbr[511] == 0xAA) {
    for (int i = 0; i < 4; ++i) {
      const uint8_t* e = mbr + 0x1BE + 16 * i;
      if (e[4] == 0) continue;
      // The end head counts from 0, hence the + 1. The end sector counts from 1 and shares its
      // byte with two cylinder bits, which the mask removes.
      heads = std::max<uint32_t>(heads, uint32_t{e[5]} + 1);
      spt = std::max<uint32_t>(spt, e[6] & 0x3Fu);
    }
  }
  if (heads == 0 || spt == 0) {
    heads = 16;
    spt = 63;
  }
  const uint64_t cylinders = std::max<uint64_t>(1, sectorCount / (uint64_t{heads} * spt));
  return Geometry{static_cast<uint32_t>(std::min<uint64_t>(cylinders, 1024)), heads, spt};
}

}  // namespace machine
