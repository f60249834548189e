#pragma once
// Cylinder/head/sector geometry of a disk as the BIOS and the controller see
// it, and the mapping of a CHS address to a sector number.
#include <cstdint>
#include <optional>

#include "machine/disk/sector_device.h"

namespace machine {

struct Geometry {
  uint32_t cylinders = 0;
  uint32_t heads = 0;
  uint32_t sectorsPerTrack = 0;

  // Sector 1-based as the BIOS counts it; empty when the address is not on the disk.
  std::optional<uint64_t> ToLba(uint32_t cylinder, uint32_t head, uint32_t sector) const;
  bool operator==(const Geometry&) const = default;
};

// The geometry of a standard diskette image of `bytes` bytes (160K to 2.88M).
std::optional<Geometry> StandardDisketteGeometry(uint64_t bytes);

// A diskette's geometry: its boot sector's sectors per track and heads when they
// are plausible and fit the image, else the standard format of its size, else a
// 1.44M layout.
Geometry DisketteGeometry(const uint8_t* bootSector, uint64_t sectorCount);

// A hard disk's geometry: heads and sectors per track from the ends of the
// partitions in its master boot record, else 16 heads of 63 sectors; the
// cylinders are what the image holds (at most 1024, the BIOS limit).
Geometry HardDiskGeometry(const uint8_t* masterBootRecord, uint64_t sectorCount);

}  // namespace machine
