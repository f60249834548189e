#include "machine/drives/archive/container_signature.h"

#include <cstring>

namespace machine::archive {

namespace {

bool At(const uint8_t* head, size_t size, size_t offset, const char* magic, size_t n) {
  return size >= offset + n && std::memcmp(head + offset, magic, n) == 0;
}

}  // namespace

ContainerSignature RecogniseContainer(const uint8_t* head, size_t size) {
  struct Magic {
    size_t offset;
    const char* bytes;
    size_t n;
    ContainerKind kind;
    const char* format;
  };
  static const Magic kMagics[] = {
      {0, "PK\x03\x04", 4, ContainerKind::kArchive, "zip"},
      {0, "PK\x05\x06", 4, ContainerKind::kArchive, "zip"},
      {0, "7z\xBC\xAF\x27\x1C", 6, ContainerKind::kArchive, "7z"},
      {0, "Rar!\x1A\x07", 6, ContainerKind::kArchive, "rar"},
      {0, "MSCF\0\0\0\0", 8, ContainerKind::kArchive, "cab"},
      {257, "ustar", 5, ContainerKind::kArchive, "tar"},
      {0, "\x1F\x8B\x08", 3, ContainerKind::kCompressed, "gzip"},
      {0,
       "\xFD"
       "7zXZ\0",
       6, ContainerKind::kCompressed, "xz"},
      {32769, "CD001", 5, ContainerKind::kCdImage, "iso9660"},
  };
  for (const Magic& m : kMagics) {
    if (At(head, size, m.offset, m.bytes, m.n)) return {m.kind, m.format};
  }
  if (At(head, size, 0, "BZh", 3) && size > 3 && head[3] >= '1' && head[3] <= '9') {
    return {ContainerKind::kCompressed, "bzip2"};
  }
  // An lha header: its method "-lh?-" or "-lz?-" at offset 2.
  if (size >= 7 && head[2] == '-' && head[3] == 'l' && (head[4] == 'h' || head[4] == 'z') &&
      head[6] == '-') {
    return {ContainerKind::kArchive, "lha"};
  }
  return {};
}

}  // namespace machine::archive
