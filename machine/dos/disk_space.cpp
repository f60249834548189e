/*
 * Converts byte counts to cluster counts that fit 16-bit fields by growing the cluster size.
 */
#include "machine/dos/disk_space.h"

#include <algorithm>

namespace machine {

DiskSpace DiskSpaceFromBytes(int64_t freeBytes, int64_t totalBytes) {
  constexpr int64_t kSector = 512;
  constexpr int64_t kMaxClusters = 0xFFFF;
  freeBytes = std::max<int64_t>(freeBytes, 0);
  // Keeps free space from exceeding the total.
  totalBytes = std::max(totalBytes, freeBytes);
  int64_t sectorsPerCluster = 1;
  // For a total of 100,000,000 bytes, 1 sector gives 195312 clusters, 2 give 97656 and 4 give
  // 48828, so the loop stops at 4.
  while (sectorsPerCluster < 64 && totalBytes / (sectorsPerCluster * kSector) > kMaxClusters)
    sectorsPerCluster *= 2;
  const int64_t clusterBytes = sectorsPerCluster * kSector;
  DiskSpace out;
  out.bytesPerSector = static_cast<uint16_t>(kSector);
  out.sectorsPerCluster = static_cast<uint16_t>(sectorsPerCluster);
  out.totalClusters = static_cast<uint16_t>(std::min(totalBytes / clusterBytes, kMaxClusters));
  out.freeClusters = static_cast<uint16_t>(std::min(freeBytes / clusterBytes, kMaxClusters));
  return out;
}

}  // namespace machine
