/*
 * Turns byte counts into 16-bit cluster counts by capping them and then doubling the cluster size
 * until the total fits.
 */
#include "machine/drives/host_space.h"

#include <algorithm>

namespace machine {

DiskSpace DiskSpaceOf(uint64_t freeBytes, uint64_t totalBytes) {
  freeBytes = std::min(freeBytes, kLargestDosSpace);
  // Relies on the cap above, as clamp needs its lower bound not to exceed the upper. A total below
  // the free amount is raised to it.
  totalBytes = std::clamp(totalBytes, freeBytes, kLargestDosSpace);
  DiskSpace space;
  space.bytesPerSector = 512;
  // 100,000,000 bytes give 195,312 clusters at 1 sector, 97,656 at 2 and 48,828 at 4, so it stops
  // at 4.
  uint64_t sectors = 1;
  while (sectors < 64 && totalBytes / (sectors * 512) > 0xFFFF) sectors *= 2;
  const uint64_t clusterBytes = sectors * 512;
  space.sectorsPerCluster = static_cast<uint16_t>(sectors);
  space.freeClusters = static_cast<uint16_t>(std::min<uint64_t>(freeBytes / clusterBytes, 0xFFFF));
  space.totalClusters =
      static_cast<uint16_t>(std::min<uint64_t>(totalBytes / clusterBytes, 0xFFFF));
  return space;
}

}  // namespace machine
