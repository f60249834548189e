#pragma once
// Tells a disk image from any other file as the machine's drives would take
// it (machine/drives/image_probe.h): a volume of its own (a diskette when it
// is no bigger than the biggest diskette or has a diskette's size, a
// partition otherwise), else a disk with a partition table.
#include <cstdint>
#include <string>

#include "app/batch/item.h"

namespace kestrum::batch {

struct ImageKind {
  ItemKind kind = ItemKind::kNotImage;
  int fatPartitions = 0;
  std::string why;          // kNotImage, kUnusable: what it is instead
  std::string format;       // kNotImage: the format's tag ("zip", "blank"), "" when unknown
  bool notScanned = false;  // kNotImage: what may hold files (an archive, a damaged disk)
  uint64_t size = 0;
};

// The regular file at `path`; a file that cannot be read is unusable, with
// the reason.
ImageKind ClassifyImageFile(const std::string& path);

}  // namespace kestrum::batch
