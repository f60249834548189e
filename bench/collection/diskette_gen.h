#pragma once
// Generated 1.44 MB FAT12 diskette images for the collection benchmark: a
// dozen programs and data files in the root and a folder, each with its
// first bytes written and the rest left as zeros (holes in the host file).
#include <string>

namespace bench {

struct CollectionSpec {
  unsigned images = 2000;
  unsigned carrierEvery = 100;  // every Nth image holds one carrier of the signature
};

// Writes image `index` of the collection to `path`; true when it holds a
// carrier.
bool WriteDiskette(const std::string& path, unsigned index, const CollectionSpec& spec);

// The collection in `dir` (made once and kept, like the scan benchmark's
// trees); returns the number of images with a carrier.
unsigned EnsureCollection(const std::string& dir, const CollectionSpec& spec);

}  // namespace bench
