#pragma once
// Free and total bytes in the form INT 21h function 36h reports them.
#include <cstdint>

#include "machine/dos/dos_types.h"

namespace machine {

// 512-byte sectors; the smallest power-of-two cluster of at most 64 sectors
// whose total count fits in 16 bits. Counts beyond 65535 clusters of 64
// sectors are capped, as DOS caps them: at most 2,147,450,880 bytes. Free
// space is rounded down to whole clusters.
DiskSpace DiskSpaceFromBytes(int64_t freeBytes, int64_t totalBytes);

}  // namespace machine
