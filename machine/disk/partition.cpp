/*
 * Decodes the four primary slots of a boot record into a list of used entries and classifies their
 * type bytes.
 */
#include "machine/disk/partition.h"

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
    // The fields are little-endian and assembled bytewise, so neither host byte order nor
    // alignment matters: 3F 00 00 00 gives sector 63.
    p.firstSector =
        uint32_t{e[8]} | (uint32_t{e[9]} << 8) | (uint32_t{e[10]} << 16) | (uint32_t{e[11]} << 24);
    p.sectorCount = uint32_t{e[12]} | (uint32_t{e[13]} << 8) | (uint32_t{e[14]} << 16) |
                    (uint32_t{e[15]} << 24);
    if (p.type != 0 && p.sectorCount != 0) out.push_back(p);
  }
  return out;
}

bool IsFatPartitionType(uint8_t type) {
  return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0E;
}

}  // namespace machine
