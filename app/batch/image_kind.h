#pragma once
// Tells a disk image from any other file by its size and its first sector, as
// the machine's drives would take it: a volume of its own (a diskette when it
// is no bigger than the biggest diskette or has a diskette's size, a
// partition otherwise), else a disk with a partition table.
#include <cstdint>
#include <string>

#include "app/batch/item.h"

namespace kestrum::batch {

struct ImageKind {
  ItemKind kind = ItemKind::kNotImage;
  int fatPartitions = 0;
  std::string why;
};

// `sector` is the file's first 512 bytes (fewer when the file is shorter).
ImageKind ClassifyImage(uint64_t size, const uint8_t* sector, size_t sectorBytes);
// The same for the regular file at `path`; a file that cannot be read is
// not an image, with the reason.
ImageKind ClassifyImageFile(const std::string& path, uint64_t size);

}  // namespace kestrum::batch
