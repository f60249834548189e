#pragma once
// The format of a host file (see image_format.h), read from the file itself.
#include <cstdint>
#include <string>

#include "machine/disk/image_format.h"

namespace machine {

struct FileFormat {
  DetectedFormat format;
  uint64_t size = 0;
  std::string error;  // the file could not be read: why (format is then kUnknown)
};

// Reads the first bytes of the regular file at `path`; when they are all
// zeros, reads on (past holes) to tell a blank image from one that only
// starts blank.
FileFormat DetectFileFormat(const std::string& path);

// What a user is told of a file the machine does not open as a disk image
// for its format, as "a zip archive, not a disk image"; empty for a FAT
// volume, a partitioned disk and a file of no known format, for which the
// FAT driver's own reason is the telling one.
std::string NotOpenedReason(const DetectedFormat& format);

}  // namespace machine
