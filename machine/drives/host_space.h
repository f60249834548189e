#pragma once
// Free space as DOS function 36h reports it for a host file system.
#include <cstdint>

#include "machine/dos/dos_types.h"

namespace machine {

// DOS cannot count more than 65535 clusters of 64 sectors of 512 bytes.
inline constexpr uint64_t kLargestDosSpace = 65535ull * 64 * 512;  // 2,147,450,880

// Both amounts capped at kLargestDosSpace, in the smallest power-of-two
// cluster (1 to 64 sectors) whose counts fit in 16 bits.
DiskSpace DiskSpaceOf(uint64_t freeBytes, uint64_t totalBytes);

}  // namespace machine
