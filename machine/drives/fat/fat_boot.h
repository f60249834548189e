#pragma once
// The BIOS parameter block of a FAT12/FAT16 volume, checked before anything
// else on the volume is trusted.
#include <cstdint>
#include <optional>
#include <string>

namespace machine::fat {

struct VolumeLayout {
  uint32_t bytesPerSector = 0;
  uint32_t sectorsPerCluster = 0;
  uint32_t reservedSectors = 0;
  uint32_t fatCount = 0;
  uint32_t rootEntries = 0;
  uint32_t totalSectors = 0;
  uint32_t sectorsPerFat = 0;
  uint8_t media = 0;
  int fatBits = 0;  // 12 or 16

  // Derived, in volume sectors (bytesPerSector each).
  uint32_t firstFatSector = 0;
  uint32_t firstRootSector = 0;
  uint32_t rootSectors = 0;
  uint32_t firstDataSector = 0;
  uint32_t clusterCount = 0;  // data clusters, numbered 2 .. clusterCount + 1

  uint32_t ClusterBytes() const { return bytesPerSector * sectorsPerCluster; }
  uint32_t ClusterSector(uint32_t cluster) const {
    return firstDataSector + (cluster - 2) * sectorsPerCluster;
  }
  bool IsDataCluster(uint32_t cluster) const { return cluster >= 2 && cluster < clusterCount + 2; }
  // Values at and above this mark the end of a chain.
  uint32_t EndOfChainMin() const { return fatBits == 12 ? 0xFF8 : 0xFFF8; }
  uint32_t BadCluster() const { return fatBits == 12 ? 0xFF7 : 0xFFF7; }
  uint32_t EndOfChain() const { return fatBits == 12 ? 0xFFF : 0xFFFF; }
};

// Checks the boot sector of a volume of `deviceBytes` bytes. On failure `why`
// says what is wrong in words a user can act on.
std::optional<VolumeLayout> ParseBootSector(const uint8_t* sector, uint64_t deviceBytes,
                                            std::string& why);

}  // namespace machine::fat
