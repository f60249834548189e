#include "machine/disk/partition.h"

#include "machine/core/little_endian.h"

namespace machine {

std::vector<PartitionEntry> ReadPartitionTable(const uint8_t* mbr) {
  std::vector<PartitionEntry> out;
  if (mbr[510] != 0x55 || mbr[511] != 0xAA) return out;
  for (int i = 0; i < 4; ++i) {
    const uint8_t* e = mbr + 0x1BE + 16 * i;
    PartitionEntry p;
    p.slot = i;
    p.bootIndicator = e[0];
    p.type = e[4];
    p.firstSector = Le32(e + 8);
    p.sectorCount = Le32(e + 12);
    if (p.type != 0 && p.sectorCount != 0) out.push_back(p);
  }
  return out;
}

bool IsFatPartitionType(uint8_t type) {
  return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0E;
}

}  // namespace machine
