#pragma once
// The partitions of a hard disk: the primary partition table of its master
// boot record, and the logical drives of its extended partition, read from a
// chain of extended boot records that is treated as untrusted input.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace machine {

struct PartitionEntry {
  int slot = 0;  // 0..3
  uint8_t bootIndicator = 0;
  uint8_t type = 0;
  uint32_t firstSector = 0;  // LBA
  uint32_t sectorCount = 0;
};

// The used entries of a sector that ends with 55h AAh; none otherwise.
std::vector<PartitionEntry> ReadPartitionTable(const uint8_t* mbr);
// FAT partition types DOS mounts: 01h, 04h, 06h (FAT12/FAT16), 0Bh, 0Ch
// (FAT32), 0Eh (FAT16 with LBA).
bool IsFatPartitionType(uint8_t type);
// FAT32 types (0Bh, 0Ch).
bool IsFat32PartitionType(uint8_t type);
// Extended partitions that hold logical drives: 05h, 0Fh (LBA), 85h.
bool IsExtendedPartitionType(uint8_t type);

// One partition of a disk, numbered as DOS's partitioning tool numbers them.
struct DiskPartition {
  int slot = 0;  // 1-4: the primary table's slots; 5 on: the logical drives in chain order
  bool logical = false;
  uint8_t bootIndicator = 0;
  uint8_t type = 0;
  uint64_t firstSector = 0;  // on the disk
  uint64_t sectorCount = 0;
};

// The longest chain of extended boot records read: more logical drives than
// any DOS can letter.
inline constexpr int kMaxLogicalDrives = 64;

struct DiskLayout {
  // The primary partitions (extended ones left out) by slot, then the
  // logical drives; a partition whose start lies past the end of the disk is
  // left out and named in `problems`.
  std::vector<DiskPartition> partitions;
  // What could not be read, one sentence each: a link of the chain of
  // extended boot records outside the disk or the extended partition, a loop,
  // an absurd length, a damaged record, a second extended partition.
  std::vector<std::string> problems;
};

// Reads sector `lba` of the disk into `out` (512 bytes); false when it cannot.
using SectorReader = std::function<bool(uint64_t lba, uint8_t* out)>;

// The partitions of a disk of `diskSectors` sectors whose sector 0 is `mbr`.
// Never reads a sector outside the disk, and reads at most
// kMaxLogicalDrives extended boot records.
DiskLayout ReadDiskLayout(const uint8_t* mbr, uint64_t diskSectors, const SectorReader& read);

// The partitions of one disk that DOS gives a drive letter (FAT types), in
// the three groups DOS letters them in: its first primary one, its logical
// drives, its other primary ones.
struct LetterGroups {
  std::vector<DiskPartition> firstPrimary;  // none or one
  std::vector<DiskPartition> logical;
  std::vector<DiskPartition> otherPrimary;
};
LetterGroups DosLetterGroups(const DiskLayout& layout);

// "0Ch", as DOS tools write a type byte.
std::string PartitionTypeText(uint8_t type);

}  // namespace machine
