#pragma once
// The BIOS parameter block of a FAT12, FAT16 or FAT32 volume, checked before
// anything else on the volume is trusted. The FAT type follows from the count
// of data clusters alone (below 4085 FAT12, below 65525 FAT16, else FAT32),
// and the fields that differ between the types must agree with it.
#include <cstdint>
#include <optional>
#include <string>

namespace machine::fat {

struct VolumeLayout {
  uint32_t bytesPerSector = 0;
  uint32_t sectorsPerCluster = 0;
  uint32_t reservedSectors = 0;
  uint32_t fatCount = 0;
  uint32_t rootEntries = 0;  // 0 on FAT32, whose root directory is a cluster chain
  uint32_t totalSectors = 0;
  uint32_t sectorsPerFat = 0;
  uint8_t media = 0;
  int fatBits = 0;  // 12, 16 or 32

  // FAT32 only.
  uint32_t rootCluster = 0;
  uint32_t fsInfoSector = 0;  // 0: none (the field's 0 and FFFFh alike)
  uint32_t backupBootSector = 0;
  // With mirroring off only the active copy of the FAT is read and written;
  // with it on (and always on FAT12/FAT16) the first copy is read and every
  // copy written.
  bool mirrored = true;
  uint32_t activeFat = 0;

  // Derived, in volume sectors (bytesPerSector each).
  uint32_t firstFatSector = 0;
  uint32_t firstRootSector = 0;  // FAT12/FAT16
  uint32_t rootSectors = 0;      // FAT12/FAT16
  uint32_t firstDataSector = 0;
  uint32_t clusterCount = 0;  // data clusters, numbered 2 .. clusterCount + 1

  bool IsFat32() const { return fatBits == 32; }
  uint32_t ClusterBytes() const { return bytesPerSector * sectorsPerCluster; }
  uint32_t ClusterSector(uint32_t cluster) const {
    return firstDataSector + (cluster - 2) * sectorsPerCluster;
  }
  bool IsDataCluster(uint32_t cluster) const { return cluster >= 2 && cluster < clusterCount + 2; }
  // Values at and above this mark the end of a chain.
  uint32_t EndOfChainMin() const {
    return fatBits == 12 ? 0xFF8 : fatBits == 16 ? 0xFFF8 : 0x0FFFFFF8;
  }
  uint32_t BadCluster() const { return EndOfChainMin() - 1; }
  uint32_t EndOfChain() const {
    return fatBits == 12 ? 0xFFF : fatBits == 16 ? 0xFFFF : 0x0FFFFFFF;
  }
  // The first cluster of the directory known as `key`: 0 is the root, which
  // on FAT32 starts at the root cluster (and on FAT12/FAT16 is no chain).
  uint32_t DirectoryStart(uint32_t key) const { return key == 0 && IsFat32() ? rootCluster : key; }
};

// Checks the boot sector of a volume of `deviceBytes` bytes. On failure `why`
// says what is wrong in words a user can act on.
std::optional<VolumeLayout> ParseBootSector(const uint8_t* sector, uint64_t deviceBytes,
                                            std::string& why);

}  // namespace machine::fat
