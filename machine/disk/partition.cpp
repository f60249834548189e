/*
 * Turns a master boot record and the chain of extended boot records behind it into one DiskLayout,
 * and sorts its FAT partitions into the groups used for drive letters. Both kinds of record have
 * the same table layout, so EntryAt and Signed serve both. ReadDiskLayout goes through the primary
 * table twice, first for the primary partitions, then to pass one extended partition to
 * ReadLogicalDrives, which appends to the same layout. A bad entry or link becomes a sentence in
 * `problems`, and the partitions found up to then are kept.
 */
#include "machine/disk/partition.h"

#include <set>

#include "machine/core/little_endian.h"

namespace machine {

namespace {

constexpr size_t kSectorBytes = 512;

bool Signed(const uint8_t* sector) {
  return sector[510] == 0x55 && sector[511] == 0xAA;
}

// `i` must be 0 to 3: entry 3 starts at 1BEh + 48 = 494 and ends at 510, where the signature
// begins. firstSector is taken as stored; what it is relative to depends on the record and is left
// to the caller.
PartitionEntry EntryAt(const uint8_t* table, int i) {
  const uint8_t* e = table + 0x1BE + 16 * i;
  PartitionEntry p;
  p.slot = i;
  p.bootIndicator = e[0];
  p.type = e[4];
  p.firstSector = Le32(e + 8);
  p.sectorCount = Le32(e + 12);
  return p;
}

std::string SectorText(uint64_t lba) {
  return "sector " + std::to_string(lba);
}

// Follows the chain of extended boot records of the extended partition
// [base, base + count): each record's first entry is a logical drive
// (relative to the record), its second the next record (relative to base).
void ReadLogicalDrives(uint64_t base, uint64_t count, uint64_t diskSectors,
                       const SectorReader& read, DiskLayout& out) {
  // Both numbers come from 32-bit fields, so the 64-bit sum cannot wrap.
  const uint64_t end = base + count;
  std::set<uint64_t> seen;
  uint64_t at = base;
  int slot = 5;
  for (;;) {
    // Counts records visited, not drives found, so a chain of empty records ends here too.
    if (static_cast<int>(seen.size()) >= kMaxLogicalDrives) {
      out.problems.push_back("the chain of extended boot records goes on past " +
                             std::to_string(kMaxLogicalDrives) +
                             " logical drives; the rest is not read");
      return;
    }
    if (at >= diskSectors) {
      out.problems.push_back("the chain of extended boot records leads to " + SectorText(at) +
                             ", past the end of the disk (" + std::to_string(diskSectors) +
                             " sectors); the rest is not read");
      return;
    }
    // A chain such as 1000, 6000, 1000 stops at its third step; without this test the same drives
    // would be listed again and again up to the limit.
    if (!seen.insert(at).second) {
      out.problems.push_back("the chain of extended boot records loops back to " + SectorText(at) +
                             "; the rest is not read");
      return;
    }
    uint8_t record[kSectorBytes] = {};
    if (!read(at, record)) {
      out.problems.push_back("the extended boot record at " + SectorText(at) +
                             " cannot be read; the rest is not read");
      return;
    }
    if (!Signed(record)) {
      out.problems.push_back("the extended boot record at " + SectorText(at) +
                             " does not end in 55h AAh; the rest is not read");
      return;
    }
    const PartitionEntry drive = EntryAt(record, 0);
    if (drive.type != 0 && drive.sectorCount != 0) {
      // The two entries count from different places. With base 1000, a link of 5000 leads to the
      // record at 6000, and a drive at 63 in that record starts at 6063.
      const uint64_t first = at + drive.firstSector;
      if (first >= diskSectors) {
        out.problems.push_back("logical drive " + std::to_string(slot) + " starts at " +
                               SectorText(first) + ", past the end of the disk");
      } else {
        out.partitions.push_back(
            DiskPartition{slot, true, drive.bootIndicator, drive.type, first, drive.sectorCount});
      }
      // A drive left out for its start still uses up its number, so the drives after it keep
      // theirs. An empty entry uses none.
      ++slot;
    }
    const PartitionEntry link = EntryAt(record, 1);
    // The normal end of the chain, hence no entry in `problems`.
    if (!IsExtendedPartitionType(link.type) || link.sectorCount == 0) return;
    const uint64_t next = base + link.firstSector;
    if (next < base || next >= end) {
      out.problems.push_back("the extended boot record at " + SectorText(at) + " links to " +
                             SectorText(next) +
                             ", outside its extended partition; the rest is not read");
      return;
    }
    at = next;
  }
}

}  // namespace

// `mbr` must hold 512 bytes. Each entry keeps its slot, so with slots 0 and 2 in use the
// partitions are still numbered 1 and 3.
std::vector<PartitionEntry> ReadPartitionTable(const uint8_t* mbr) {
  std::vector<PartitionEntry> out;
  if (!Signed(mbr)) return out;
  for (int i = 0; i < 4; ++i) {
    const PartitionEntry p = EntryAt(mbr, i);
    if (p.type != 0 && p.sectorCount != 0) out.push_back(p);
  }
  return out;
}

bool IsFatPartitionType(uint8_t type) {
  return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0E || IsFat32PartitionType(type);
}

bool IsFat32PartitionType(uint8_t type) {
  return type == 0x0B || type == 0x0C;
}

bool IsExtendedPartitionType(uint8_t type) {
  return type == 0x05 || type == 0x0F || type == 0x85;
}

DiskLayout ReadDiskLayout(const uint8_t* mbr, uint64_t diskSectors, const SectorReader& read) {
  DiskLayout out;
  bool extendedRead = false;
  for (const PartitionEntry& p : ReadPartitionTable(mbr)) {
    const int slot = p.slot + 1;
    // Only the start is checked. A partition that begins on the disk and runs past its end keeps
    // the length its entry gives.
    if (p.firstSector >= diskSectors) {
      out.problems.push_back("partition " + std::to_string(slot) + " starts at " +
                             SectorText(p.firstSector) + ", past the end of the disk (" +
                             std::to_string(diskSectors) + " sectors)");
      continue;
    }
    if (!IsExtendedPartitionType(p.type)) {
      out.partitions.push_back(
          DiskPartition{slot, false, p.bootIndicator, p.type, p.firstSector, p.sectorCount});
      continue;
    }
    // Only extended partitions that start on the disk get this far, so one that lies past the end
    // does not keep a later one from being read.
    if (extendedRead) {
      out.problems.push_back("partition " + std::to_string(slot) +
                             " is a second extended partition, which DOS does not read");
      continue;
    }
    extendedRead = true;
    // Logical drives come after every primary slot in the numbering, so the
    // chain is read once the primary table is done.
  }
  // Skips the same entries as the first pass, so the chain read is that of the extended partition
  // which set extendedRead.
  for (const PartitionEntry& p : ReadPartitionTable(mbr)) {
    if (!IsExtendedPartitionType(p.type) || p.firstSector >= diskSectors) continue;
    ReadLogicalDrives(p.firstSector, p.sectorCount, diskSectors, read, out);
    break;
  }
  return out;
}

// Relies on the layout being in slot order, and ignores the boot indicator. With types 07h, 06h
// and 0Bh in slots 1 to 3, slot 2 becomes the first primary and slot 3 goes to the others.
LetterGroups DosLetterGroups(const DiskLayout& layout) {
  LetterGroups groups;
  for (const DiskPartition& p : layout.partitions) {
    if (!IsFatPartitionType(p.type)) continue;
    if (p.logical) {
      groups.logical.push_back(p);
    } else if (groups.firstPrimary.empty()) {
      groups.firstPrimary.push_back(p);
    } else {
      groups.otherPrimary.push_back(p);
    }
  }
  return groups;
}

// Always two digits: 0Ch gives '0' from the high half and 'C' from the low one.
std::string PartitionTypeText(uint8_t type) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  text += kHex[type >> 4];
  text += kHex[type & 15];
  return text + "h";
}

}  // namespace machine
