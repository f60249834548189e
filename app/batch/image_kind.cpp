#include "app/batch/image_kind.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "machine/disk/partition.h"

namespace kestrum::batch {

namespace {

constexpr uint64_t kKilobyte = 1024;
constexpr uint64_t kLargestDiskette = 2880 * kKilobyte;
constexpr size_t kSector = 512;

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

bool PowerOfTwo(uint32_t v) {
  return v != 0 && (v & (v - 1)) == 0;
}

bool DisketteSize(uint64_t size) {
  for (uint64_t kb : {160, 180, 320, 360, 720, 1200, 1440, 2880}) {
    if (size == kb * kKilobyte) return true;
  }
  return false;
}

// A boot sector with a plausible BIOS parameter block: the first sector of
// a volume (FAT12, FAT16 or FAT32 alike; the child tells which it can use).
bool HasParameterBlock(const uint8_t* s) {
  const bool jump = s[0] == 0xE9 || (s[0] == 0xEB && s[2] == 0x90);
  const uint32_t bytesPerSector = Le16(s + 11);
  const uint8_t media = s[21];
  return jump && bytesPerSector >= 128 && bytesPerSector <= 4096 && PowerOfTwo(bytesPerSector) &&
         PowerOfTwo(s[13]) && Le16(s + 14) >= 1 && s[16] >= 1 && s[16] <= 4 && media >= 0xF0 &&
         (Le16(s + 19) != 0 || Le32(s + 32) != 0);
}

uint64_t VolumeBytes(const uint8_t* s) {
  const uint64_t sectors = Le16(s + 19) != 0 ? Le16(s + 19) : Le32(s + 32);
  return sectors * Le16(s + 11);
}

}  // namespace

ImageKind ClassifyImage(uint64_t size, const uint8_t* sector, size_t sectorBytes) {
  ImageKind out;
  const bool whole = sectorBytes >= kSector;
  if (whole && HasParameterBlock(sector)) {
    const bool diskette = DisketteSize(size) || VolumeBytes(sector) <= kLargestDiskette;
    out.kind = diskette ? ItemKind::kDiskette : ItemKind::kPartition;
    return out;
  }
  // A diskette's size alone makes a diskette, even with a damaged boot
  // sector: the child then says what is wrong with it.
  if (DisketteSize(size)) {
    out.kind = ItemKind::kDiskette;
    return out;
  }
  if (whole && sector[510] == 0x55 && sector[511] == 0xAA) {
    int used = 0;
    bool sound = true;
    for (int i = 0; i < 4; ++i) {
      const uint8_t* e = sector + 0x1BE + 16 * i;
      if (e[0] != 0 && e[0] != 0x80) sound = false;
      if (e[4] == 0 || Le32(e + 12) == 0) continue;
      ++used;
      const uint8_t type = e[4];
      if (type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0E) ++out.fatPartitions;
    }
    if (sound && used > 0) {
      out.kind = ItemKind::kDisk;
      return out;
    }
  }
  out.fatPartitions = 0;
  out.why = size < kSector ? "not a disk image (shorter than one sector)"
                           : "not a disk image (neither its size nor its first sector is one)";
  return out;
}

ImageKind ClassifyImageFile(const std::string& path, uint64_t size) {
  uint8_t sector[kSector] = {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return ImageKind{ItemKind::kUnusable, 0,
                     std::string("cannot be read: ") + std::strerror(errno)};
  }
  size_t got = 0;
  while (got < kSector) {
    const ssize_t n = ::read(fd, sector + got, kSector - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return ImageKind{ItemKind::kUnusable, 0,
                       std::string("cannot be read: ") + std::strerror(error)};
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ImageKind kind = ClassifyImage(size, sector, got);
  if (kind.kind == ItemKind::kDisk) {
    // Every drive DOS letters on the disk, the logical drives of its
    // extended partition included, as the child's machine reads them.
    const machine::LetterGroups groups = machine::DosLetterGroups(
        machine::ReadDiskLayout(sector, size / kSector, [fd](uint64_t lba, uint8_t* out) {
          return ::pread(fd, out, kSector, static_cast<off_t>(lba * kSector)) ==
                 static_cast<ssize_t>(kSector);
        }));
    kind.fatPartitions = static_cast<int>(groups.firstPrimary.size() + groups.logical.size() +
                                          groups.otherPrimary.size());
  }
  ::close(fd);
  return kind;
}

}  // namespace kestrum::batch
