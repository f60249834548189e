/*
 * Keeps a 1.44M diskette in memory as a sparse map of the sectors written so far. Read() looks in
 * that map first, then makes up the boot sector for sector 0 and zeros for the rest. Nothing here
 * goes to a file, so the contents last as long as the object.
 */
#include "machine/disk/diskette.h"

#include <cstring>

namespace machine {

HostDiskette::HostDiskette(bool writeProtected) : writeProtected_(writeProtected) {}

std::vector<uint8_t> HostDiskette::BootSector() {
  std::vector<uint8_t> s(kSectorBytes, 0);
  const uint8_t head[] = {0xEB, 0x3C, 0x90, 'K',  'E',  'S', 'T', 'R',
                          'U',  'M',  ' ',  0x00, 0x02,               // 512 bytes per sector
                          0x01,                                       // 1 sector per cluster
                          0x01, 0x00,                                 // 1 reserved sector
                          0x02,                                       // 2 FATs
                          0xE0, 0x00,                                 // 224 root entries
                          0x40, 0x0B,                                 // 2880 sectors
                          0xF0,                                       // media
                          0x09, 0x00,                                 // 9 sectors per FAT
                          0x12, 0x00,                                 // 18 sectors per track
                          0x02, 0x00,                                 // 2 heads
                          0,    0,    0,    0,    0,    0,   0,   0,  // hidden, large total
                          0x00, 0x00, 0x29,                           // drive, reserved, signature
                          0x4B, 0x45, 0x53, 0x54};                    // serial
  // The table is 43 bytes (2Bh) long, so the label and file system name follow it directly. Their
  // 19 bytes end at 3Eh, where the boot code starts. Changing the length of either shifts fields
  // that are read by fixed offset.
  std::memcpy(s.data(), head, sizeof head);
  std::memcpy(s.data() + 0x2B, "NO NAME    FAT12   ", 19);
  s[0x3E] = 0xCD;  // INT 18h: not a system disk
  s[0x3F] = 0x18;
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

SectorStatus HostDiskette::Read(uint64_t first, uint32_t count, uint8_t* out) {
  // Testing count first keeps kSectors - count from wrapping, and first + count is never formed,
  // so it cannot overflow. Two sectors from 2879 fail because 2879 > 2878. Nothing is copied on
  // failure.
  if (count > kSectors || first > kSectors - count) return SectorStatus::kOutOfRange;
  for (uint32_t i = 0; i < count; ++i, out += kSectorBytes) {
    const uint64_t n = first + i;
    // A written sector 0 wins over the generated one, so a new boot sector reads back as written.
    if (auto it = written_.find(n); it != written_.end()) {
      std::memcpy(out, it->second.data(), kSectorBytes);
    } else if (n == 0) {
      std::memcpy(out, BootSector().data(), kSectorBytes);
    } else {
      std::memset(out, 0, kSectorBytes);
    }
  }
  return SectorStatus::kOk;
}

SectorStatus HostDiskette::Write(uint64_t first, uint32_t count, const uint8_t* in) {
  if (writeProtected_) return SectorStatus::kWriteProtected;
  if (count > kSectors || first > kSectors - count) return SectorStatus::kOutOfRange;
  for (uint32_t i = 0; i < count; ++i, in += kSectorBytes) {
    // Copies the data, so the caller may reuse its buffer; writing a sector again replaces its
    // entry.
    written_[first + i].assign(in, in + kSectorBytes);
  }
  return SectorStatus::kOk;
}

}  // namespace machine
