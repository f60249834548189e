/*
 * Turns a raw boot sector into a VolumeLayout, or into a reason for refusing it. ParseBootSector
 * reads the fields, checks them so that the later divisions and products hold, then derives the
 * sector positions and the cluster count, which fixes the FAT type. Fat32Fields runs after that
 * because it tests against the count. The sector must have at least 0x34 readable bytes.
 */
#include "machine/drives/fat/fat_boot.h"

#include "machine/core/little_endian.h"

namespace machine::fat {

namespace {

bool PowerOfTwo(uint32_t v) {
  // Clearing the lowest set bit leaves 0 only for a power of two: 8 & 7 is 0, 6 & 5 is 4. Zero
  // would pass that test, so it is ruled out first.
  return v != 0 && (v & (v - 1)) == 0;
}

std::optional<VolumeLayout> Fail(std::string& why, const std::string& text) {
  why = text;
  return std::nullopt;
}

// The highest data cluster number a FAT32 entry can name is 0FFFFFF6h.
constexpr uint32_t kMostFat32Clusters = 0x0FFFFFF5;

// The FAT32 fields of a volume that its cluster count makes FAT32.
std::optional<std::string> Fat32Fields(const uint8_t* s, uint32_t fatSize16, VolumeLayout& v) {
  // The result is the complaint: an empty optional means the fields hold, the reverse of
  // ParseBootSector.
  const std::string what = std::to_string(v.clusterCount) + " clusters make a FAT32 volume, but ";
  if (fatSize16 != 0) return what + "the boot sector gives a 16-bit FAT size";
  if (v.rootEntries != 0) return what + "the boot sector gives a fixed root directory";
  if (v.clusterCount > kMostFat32Clusters) return "more clusters than FAT32 can number";
  const uint16_t version = Le16(s + 0x2A);
  if (version != 0) {
    return "FAT32 version " + std::to_string(version >> 8) + "." + std::to_string(version & 0xFF) +
           " (only 0.0 is known)";
  }
  const uint16_t flags = Le16(s + 0x28);
  // Bit 7 turns mirroring off, and only then do the low four bits count. Flags of 0x81 select copy
  // 1, which needs a volume with two FATs.
  v.mirrored = (flags & 0x80) == 0;
  v.activeFat = v.mirrored ? 0 : flags & 0x0F;
  if (v.activeFat >= v.fatCount) {
    return "the active FAT is copy " + std::to_string(v.activeFat) + " of " +
           std::to_string(v.fatCount);
  }
  v.rootCluster = Le32(s + 0x2C);
  if (!v.IsDataCluster(v.rootCluster)) {
    return "the root directory starts at cluster " + std::to_string(v.rootCluster) +
           ", outside the volume";
  }
  // A FSInfo sector outside the reserved sectors, or on the boot sector, is
  // never written: the driver then keeps no free count on the disk.
  const uint16_t fsInfo = Le16(s + 0x30);
  // The reserved count comes from a 16-bit field, so FFFFh is never below it and becomes 0 here.
  v.fsInfoSector = fsInfo != 0 && fsInfo < v.reservedSectors ? fsInfo : 0;
  v.backupBootSector = Le16(s + 0x32);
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
  const uint32_t fatSize16 = Le16(s + 0x16);
  // A zero 16-bit size defers to the 32-bit field before the type is known; a volume that turns
  // out FAT12 or FAT16 is refused for it further down.
  v.sectorsPerFat = fatSize16 != 0 ? fatSize16 : Le32(s + 0x24);
  if (v.totalSectors == 0) v.totalSectors = Le32(s + 0x20);

  if (v.bytesPerSector < 512 || v.bytesPerSector > 4096 || !PowerOfTwo(v.bytesPerSector)) {
    return Fail(why, "bytes per sector " + std::to_string(v.bytesPerSector) +
                         " (a FAT volume has 512 to 4096, a power of two)");
  }
  if (!PowerOfTwo(v.sectorsPerCluster)) {
    return Fail(why, "sectors per cluster " + std::to_string(v.sectorsPerCluster) +
                         " (must be a power of two)");
  }
  // 128 sectors of 512 bytes just pass at 65536; 128 of 1024 do not.
  if (v.ClusterBytes() > 65536) return Fail(why, "clusters larger than 64 KB");
  if (v.reservedSectors < 1) return Fail(why, "no reserved sector for the boot sector");
  if (v.fatCount < 1 || v.fatCount > 2) {
    return Fail(why, std::to_string(v.fatCount) + " copies of the FAT (1 or 2 expected)");
  }
  if (v.sectorsPerFat == 0) return Fail(why, "a FAT of 0 sectors");
  // An entry takes 32 bytes: 224 entries fill 14 sectors of 512, while 100 entries leave 128 bytes
  // over and are refused.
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
  // Summed in 64 bits, as two large FAT sizes could wrap 32. Once firstData is below totalSectors,
  // both positions fit the narrower fields.
  const uint64_t firstRoot = uint64_t{v.firstFatSector} + uint64_t{v.fatCount} * v.sectorsPerFat;
  const uint64_t firstData = firstRoot + v.rootSectors;
  if (firstData >= v.totalSectors) {
    return Fail(why, "the FATs and the root directory leave no room for data");
  }
  v.firstRootSector = static_cast<uint32_t>(firstRoot);
  v.firstDataSector = static_cast<uint32_t>(firstData);
  // Sectors short of a whole cluster at the end are left out. With 2880 sectors, 33 of them before
  // the data and one per cluster, this gives 2847 clusters, so FAT12.
  v.clusterCount = (v.totalSectors - v.firstDataSector) / v.sectorsPerCluster;
  if (v.clusterCount == 0) return Fail(why, "no data clusters");
  v.fatBits = v.clusterCount < 4085 ? 12 : v.clusterCount < 65525 ? 16 : 32;

  if (v.IsFat32()) {
    if (auto wrong = Fat32Fields(s, fatSize16, v)) return Fail(why, *wrong);
    v.rootSectors = 0;
    v.firstRootSector = v.firstDataSector;
  } else if (fatSize16 == 0 || v.rootEntries == 0) {
    // Fields of FAT32 on a volume too small for it: no DOS mounts that.
    return Fail(why, std::to_string(v.clusterCount) + " clusters make a FAT" +
                         std::to_string(v.fatBits) + " volume, but the boot sector has " +
                         (fatSize16 == 0 ? "no 16-bit FAT size" : "no root directory entries") +
                         " (FAT32 needs at least 65525 clusters)");
  }

  const uint64_t fatBytes = uint64_t{v.sectorsPerFat} * v.bytesPerSector;
  // Two entries precede cluster 2, and the bits round up to whole bytes: 2847 clusters need 2849
  // entries of 12 bits, 4274 bytes, which a FAT of 9 sectors (4608 bytes) holds.
  const uint64_t neededBytes = (uint64_t{v.clusterCount + 2} * v.fatBits + 7) / 8;
  if (fatBytes < neededBytes) {
    return Fail(why, "the FAT is too small for " + std::to_string(v.clusterCount) + " clusters");
  }
  return v;
}

}  // namespace machine::fat
