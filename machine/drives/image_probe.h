#pragma once
// Whether a host file is a disk image that the machine mounts, decided as a
// run would decide it: its format from its first bytes, then the FAT
// driver's own mount of the volume, read-only, or for a disk the partitions
// that DOS letters. What a collection takes for an image is thus never
// refused by its run.
#include <cstdint>
#include <string>

#include "machine/disk/image_format.h"

namespace machine {

enum class ProbeKind {
  kDiskette,    // a FAT volume of a diskette's size, or no bigger than the largest diskette
  kPartition,   // a larger FAT volume
  kDisk,        // a partition table whose FAT partitions all mount
  kNotImage,    // none of these: `why` says what it is instead
  kUnreadable,  // the file could not be read
};

struct ImageProbe {
  ProbeKind kind = ProbeKind::kNotImage;
  DetectedFormat format;
  uint64_t size = 0;
  int fatPartitions = 0;  // kDisk: the partitions DOS letters, primary and logical
  std::string why;        // kNotImage, kUnreadable
};

ImageProbe ProbeImageFile(const std::string& path);

}  // namespace machine
