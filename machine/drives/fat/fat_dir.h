#pragma once
// FAT directories: a directory read whole into memory with the sectors it
// came from (so an entry is written back by writing its one sector), short
// name conversion, and the entries as the DOS layer lists them. Long-name
// (VFAT) entries are never taken for files; they are kept or removed together
// with the short entry they belong to.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "machine/core/little_endian.h"  // Le16 and the others, for the entries
#include "machine/dos/drive.h"
#include "machine/drives/fat/fat_volume.h"

namespace machine::fat {

inline constexpr uint32_t kEntryBytes = 32;
inline constexpr uint32_t kMaxDirEntries = 65536;  // DOS stops a directory here
inline constexpr uint8_t kDeleted = 0xE5;
inline constexpr uint8_t kLongNameAttr = 0x0F;

using ShortName = std::array<uint8_t, 11>;

// "NAME.EXT" from the 11 bytes of an entry (a leading 05h stands for E5h).
// A volume label keeps its inner spaces and gets a dot after 8 characters.
std::string ShortNameToDos(const uint8_t* raw, bool label);
// The 11 bytes for a DOS name; false when it is not a valid 8.3 name.
bool DosToShortName(const std::string& name, ShortName& out);

// One short entry of a directory.
struct FatEntry {
  DirEntry info;
  uint32_t firstCluster = 0;
  uint32_t index = 0;  // entry number within the directory
};

class Directory {
 public:
  uint32_t firstCluster = 0;      // 0: the root directory (on FAT32 too)
  bool fat32 = false;             // first clusters have a high word
  std::vector<uint32_t> sectors;  // volume sectors holding it, in order
  // The first of those sectors, whole: through the one that holds the first
  // never-used entry (nothing after it is in use), or all of them.
  std::vector<uint8_t> bytes;
  std::vector<FatEntry> entries;  // files, subdirectories and (root) the label
  std::shared_ptr<const DirListing> listing;

  // The entries held in `bytes`.
  uint32_t EntryCount() const { return static_cast<uint32_t>(bytes.size() / kEntryBytes); }
  uint8_t* Raw(uint32_t index) { return bytes.data() + size_t{index} * kEntryBytes; }
  // The first entry of that name, never the label. A directory of more than
  // a few entries is looked up through a table of their names, made at the
  // first look after the entries were parsed.
  const FatEntry* Find(std::string_view name) const;
  // After `entries` changed.
  void ForgetNames() { names_.clear(); }

 private:
  void MakeNames() const;
  // Open addressing: entry position + 1 in each used slot, 0 in a free one.
  mutable std::vector<uint32_t> names_;
};

// Reads a directory (root when firstCluster is 0) and parses it. The chain of a
// subdirectory is capped at the DOS limit of entries.
FatError LoadDirectory(FatVolume& volume, uint32_t firstCluster, uint64_t stamp, Directory& out);
// Reads the sectors of a directory not held yet.
FatError HoldWhole(FatVolume& volume, Directory& dir);
// Parses `bytes` again after a change and builds a new listing.
void ReparseDirectory(Directory& dir, uint64_t stamp);
// Writes the sector that holds entry `index`. A write that fails leaves the
// sector in memory as the disk holds it.
FatError WriteEntrySector(FatVolume& volume, Directory& dir, uint32_t index);
// An unused entry (free or deleted), growing the directory by one zeroed
// cluster when it is full. A FAT12/FAT16 root directory cannot grow: kDiskFull.
FatError FreeSlot(FatVolume& volume, Directory& dir, uint32_t& index);
// Whether an entry's attribute byte marks a long-name slot (the two high bits
// are free for other uses).
inline bool IsLongNameSlot(uint8_t attribute) {
  return (attribute & 0x3F) == kLongNameAttr;
}
// Marks the long name of short entry `index` as deleted, in memory, and
// returns the number of its first slot (`index` when it has none). The long
// name is the run of slots right before the entry, numbered down to 1 from
// the one with the last-slot flag, each with the checksum of the entry's
// short name; anything else before the entry is not its long name and is
// left alone.
uint32_t MarkLongNameDeleted(Directory& dir, uint32_t index);
// Writes the sectors that hold entries `first` to `last`; sectors that follow
// each other on the disk go in one write, so that a change within them is
// made whole or not at all. Apart runs go in order, the first one first; a
// run that fails is read back, so memory holds what the disk holds.
FatError WriteEntries(FatVolume& volume, Directory& dir, uint32_t first, uint32_t last);
// Writes a change, made in memory, of short entry `index` and of the long-
// name slots `first` to `index - 1` before it, in an order that any cut
// leaves sound: in one write where their sectors follow each other; else
// the sectors that hold the short entry first, which makes the change or
// not, then the slots' sectors. When that first write fails, the whole
// change is taken back from memory as well, and its error returned. When a
// slots' write fails after it, the change is made (kOk): the slots left on
// the disk no longer belong to the entry, and the tidy-up before the next
// writing run's first change deletes them, as it does after a cut there.
FatError WriteEntryChange(FatVolume& volume, Directory& dir, uint32_t first, uint32_t index);
// The long-name slots in use that are no part of a whole long name (its
// slots numbered down to 1 from the one with the last-slot flag, each with
// the checksum of the short entry right after them): what fsck.fat reports
// as orphaned long-name parts and fragments out of sequence.
std::vector<uint32_t> StraySlots(const Directory& dir);

// The first cluster of a short entry: on FAT32 with its high word at offset
// 20 (which FAT12/FAT16 leave to other uses).
uint32_t EntryFirstCluster(const uint8_t* raw, bool fat32);
void PutEntryFirstCluster(uint8_t* raw, uint32_t cluster, bool fat32);

}  // namespace machine::fat
