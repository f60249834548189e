#pragma once
// Which container a file's first bytes make it, as the machine's format
// recognition (machine/disk/image_format.h) tells it.
#include <cstddef>
#include <cstdint>
#include <string>

namespace machine::archive {

// The bytes to hand over: enough for an ISO 9660 volume descriptor.
inline constexpr size_t kSignatureBytes = 0x8800;

enum class ContainerKind : uint8_t {
  kNone,        // no container: a disk image or anything else
  kArchive,     // zip, 7z, rar, lha, cab, tar
  kCompressed,  // gzip, xz, bzip2 (a single file or a tar inside)
  kCdImage,     // ISO 9660
};

struct ContainerSignature {
  ContainerKind kind = ContainerKind::kNone;
  std::string format;  // "zip", "7z", "rar", "lha", "cab", "tar", "gzip", "xz", "bzip2", "iso9660"
};

// `head`: the file's first `size` bytes (all of it when the file is shorter
// than kSignatureBytes).
ContainerSignature RecogniseContainer(const uint8_t* head, size_t size);

}  // namespace machine::archive
