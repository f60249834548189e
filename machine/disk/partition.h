#pragma once
// The primary partition table of a master boot record.
#include <cstdint>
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
// FAT12 and FAT16 partition types (01h, 04h, 06h, 0Eh).
bool IsFatPartitionType(uint8_t type);

}  // namespace machine
