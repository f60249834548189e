#include "machine/drives/fat/fat_boot.h"

#include "machine/core/little_endian.h"

namespace machine::fat {

namespace {

bool PowerOfTwo(uint32_t v) {
  return v != 0 && (v & (v - 1)) == 0;
}

std::optional<VolumeLayout> Fail(std::string& why, const std::string& text) {
  why = text;
  return std::nullopt;
}

}  // namespace

std::optional<VolumeLayout> ParseBootSector(const uint8_t* s, uint64_t deviceBytes,
                                            std::string& why) {
  VolumeLayout v;
  v.bytesPerSector = Le16(s + 0x0B);
  v.sectorsPerCluster = s[0x0D];
  v.reservedSectors = Le16(s + 0x0E);
  v.fatCount = s[0x10];
  v.rootEntries = Le16(s + 0x11);
  v.totalSectors = Le16(s + 0x13);
  v.media = s[0x15];
  v.sectorsPerFat = Le16(s + 0x16);
  if (v.totalSectors == 0) v.totalSectors = Le32(s + 0x20);

  if (v.bytesPerSector < 512 || v.bytesPerSector > 4096 || !PowerOfTwo(v.bytesPerSector)) {
    return Fail(why, "bytes per sector " + std::to_string(v.bytesPerSector) +
                         " (a FAT volume has 512 to 4096, a power of two)");
  }
  if (!PowerOfTwo(v.sectorsPerCluster)) {
    return Fail(why, "sectors per cluster " + std::to_string(v.sectorsPerCluster) +
                         " (must be a power of two)");
  }
  if (v.ClusterBytes() > 65536) return Fail(why, "clusters larger than 64 KB");
  if (v.reservedSectors < 1) return Fail(why, "no reserved sector for the boot sector");
  if (v.fatCount < 1 || v.fatCount > 2) {
    return Fail(why, std::to_string(v.fatCount) + " copies of the FAT (1 or 2 expected)");
  }
  if (v.sectorsPerFat == 0) return Fail(why, "a FAT of 0 sectors (FAT32 is not supported)");
  if (v.rootEntries == 0) return Fail(why, "no root directory entries (FAT32 is not supported)");
  if ((v.rootEntries * 32) % v.bytesPerSector != 0) {
    return Fail(why, "the root directory does not fill whole sectors");
  }
  if (v.totalSectors == 0) return Fail(why, "a volume of 0 sectors");
  if (uint64_t{v.totalSectors} * v.bytesPerSector > deviceBytes) {
    return Fail(why, "the volume claims " + std::to_string(v.totalSectors) +
                         " sectors, more than the image holds");
  }

  v.firstFatSector = v.reservedSectors;
  v.rootSectors = v.rootEntries * 32 / v.bytesPerSector;
  v.firstRootSector = v.firstFatSector + v.fatCount * v.sectorsPerFat;
  v.firstDataSector = v.firstRootSector + v.rootSectors;
  if (v.firstDataSector >= v.totalSectors) {
    return Fail(why, "the FATs and the root directory leave no room for data");
  }
  v.clusterCount = (v.totalSectors - v.firstDataSector) / v.sectorsPerCluster;
  if (v.clusterCount == 0) return Fail(why, "no data clusters");
  if (v.clusterCount >= 65525) return Fail(why, "a FAT32 volume (not supported)");
  v.fatBits = v.clusterCount < 4085 ? 12 : 16;

  const uint64_t fatBytes = uint64_t{v.sectorsPerFat} * v.bytesPerSector;
  const uint64_t neededBytes = (uint64_t{v.clusterCount + 2} * v.fatBits + 7) / 8;
  if (fatBytes < neededBytes) {
    return Fail(why, "the FAT is too small for " + std::to_string(v.clusterCount) + " clusters");
  }
  return v;
}

}  // namespace machine::fat
