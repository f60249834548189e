#pragma once
// A file opened on a FAT drive. Its cluster chain is validated when it is
// opened; every write updates the FAT and the directory entry at once, so
// the image is consistent between any two calls.
#include <memory>
#include <vector>

#include "machine/dos/drive.h"
#include "machine/drives/fat/fat_context.h"

namespace machine::fat {

struct FileLocation {
  uint32_t dirCluster = 0;  // directory holding the entry (0: root)
  uint32_t index = 0;       // entry number
};

// Opens the file whose short entry is `entry`; kGeneralFailure when its chain
// is damaged or shorter than its size.
DosResult OpenFatFile(std::shared_ptr<FatContext> context, const FileLocation& where,
                      const FatEntry& entry, bool writable, std::unique_ptr<OpenFile>& out);

}  // namespace machine::fat
