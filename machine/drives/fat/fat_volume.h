#pragma once
// A mounted FAT12, FAT16 or FAT32 volume: sector access in the volume's own
// sector size, the FAT kept in memory (written through to every copy on
// Commit), validated cluster chains, allocation and release of clusters.
//
// A FAT12/FAT16 FAT (at most 128 KB) is held whole. A FAT32 FAT can be 32 MB
// and more a copy: it is held in pages of 32 KB read as they are needed, at
// most kMaxFatPages of them besides those with changes not yet committed, and
// the copies are compared, and the free clusters counted, only when that is
// needed (before the first change; when free space is asked for).
//
// A commit writes the FAT so that the disk is sound after every single
// sector write: first the clusters newly taken (nothing points at them yet),
// then the changed links, last the clusters given back (nothing points at
// them any more); each step goes to the first copy, then to the others, and
// consecutive sectors go in one write. What a cut-off run can leave behind is
// clusters taken that no entry reaches yet, a chain longer than its file, or
// a second copy behind the first: the tidy-up before the first change of the
// next mount puts all three right. On FAT32 the free count and the next-free
// hint of the FSInfo sector are set to "unknown" before the first write of a
// mount, so that they are never left wrong.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "machine/disk/sector_device.h"
#include "machine/dos/dos_error.h"
#include "machine/drives/fat/fat_boot.h"

namespace machine::fat {

// What went wrong below the file services. "The structure is damaged" stays
// apart from "the disk failed" until the edge, where both become DOS codes.
enum class FatError : uint8_t {
  kOk,
  kDamaged,         // a chain, a directory or a FAT value that cannot be right
  kReadFailed,      // the device did not deliver a sector
  kWriteFailed,     // the device did not take a sector
  kWriteProtected,  // the disk refuses writes
  kNotReady,        // no medium
  kDiskFull,        // no free cluster left
};

DosResult ToDosError(FatError error);

// Calls `write(first, count)` for each run of consecutive sectors in
// `sectors`, in order, and stops at the first that fails.
template <typename Write>
FatError ForEachSectorRun(const std::set<uint32_t>& sectors, Write&& write) {
  for (auto it = sectors.begin(); it != sectors.end();) {
    const uint32_t first = *it;
    uint32_t count = 0;
    while (it != sectors.end() && *it == first + count) {
      ++count;
      ++it;
    }
    if (const FatError e = write(first, count); e != FatError::kOk) return e;
  }
  return FatError::kOk;
}

class FatVolume {
 public:
  // Null when the boot sector cannot be trusted; `why` then says why.
  static std::unique_ptr<FatVolume> Mount(std::shared_ptr<SectorDevice> device, std::string& why);

  const VolumeLayout& layout() const { return layout_; }
  SectorDevice& device() { return *device_; }
  bool IsWriteProtected() const { return device_->IsWriteProtected(); }

  // Volume sectors (layout().bytesPerSector bytes each).
  FatError ReadSectors(uint32_t sector, uint32_t count, uint8_t* out);
  FatError WriteSectors(uint32_t sector, uint32_t count, const uint8_t* in);
  // Part of one cluster; partial sectors are read, merged and written back.
  FatError ReadInCluster(uint32_t cluster, uint32_t offset, uint32_t bytes, uint8_t* out);
  FatError WriteInCluster(uint32_t cluster, uint32_t offset, uint32_t bytes, const uint8_t* in);
  FatError ZeroCluster(uint32_t cluster);

  // The whole chain from `first`, every link checked before it is followed:
  // a free, reserved, bad or out-of-range value, or a cluster met twice, makes
  // it damaged. The walk can never be longer than the volume's cluster count.
  FatError Chain(uint32_t first, std::vector<uint32_t>& out);
  // Takes up to `count` free clusters, links them in order and ends the chain
  // with them; `after` (0: none) is linked to the first one. `out` gets what
  // was taken; fewer than asked means the disk is full.
  FatError Allocate(uint32_t count, uint32_t after, std::vector<uint32_t>& out);
  // Marks the clusters free (a chain that Chain() has validated): all of
  // them, or none when a FAT sector of theirs cannot be read.
  void Release(const std::vector<uint32_t>& clusters);
  // False when the entry's FAT sector cannot be read: nothing changed.
  bool SetEndOfChain(uint32_t cluster) { return SetEntry(cluster, layout_.EndOfChain()); }
  // Writes the changed FAT sectors to every copy of the FAT.
  FatError Commit();
  FatError Flush();

  // Runs once, before the first change of this mount, on a writable volume:
  // the FAT driver's tidy-up of what an interrupted run left (its changes
  // are made in memory and go out with the first commit).
  void SetTidy(std::function<void()> tidy) { tidy_ = std::move(tidy); }
  void PrepareChange();
  // Damage seen so far; the tidy-up looks without marking.
  bool SeenDamage() const { return damaged_; }
  void SetSeenDamage(bool damaged) { damaged_ = damaged; }

  // The free clusters, counted once (on FAT32 when first asked for) and kept.
  FatError FreeClusters(uint32_t& out);
  // Before any change: refuses a write-protected disk and a volume on which
  // damage has been seen (nothing is written into a structure found broken).
  FatError CheckWritable();
  void MarkDamaged() { damaged_ = true; }

  // A cluster's FAT entry (28 bits on FAT32). An entry that cannot be read
  // reads as a bad cluster, and TakeReadError() then tells of the failure.
  uint32_t Entry(uint32_t cluster) const;
  FatError TakeReadError() const;

  // FAT32: pages of the FAT held now, and the bound on those without changes.
  static constexpr uint32_t kFatPageBytes = 32768;
  static constexpr size_t kMaxFatPages = 128;
  size_t FatPagesHeld() const { return pages_.size(); }

 private:
  // A FAT32 page of the FAT.
  struct FatPage {
    std::vector<uint8_t> bytes;
    uint64_t used = 0;
    uint32_t pinned = 0;  // changed entries not yet committed: never let go
  };

  FatVolume(std::shared_ptr<SectorDevice> device, const VolumeLayout& layout);
  bool SetEntry(uint32_t cluster, uint32_t value);
  // FAT32: holds the page of `cluster` until Unpin (false: it cannot be read).
  bool Pin(uint32_t cluster, std::vector<FatPage*>& pinned);
  static void Unpin(std::vector<FatPage*>& pinned);
  // Where the two bytes that hold `cluster`'s entry start in a FAT.
  size_t EntryOffset(uint32_t cluster) const;
  uint32_t EntryIn(const std::vector<uint8_t>& fat, uint32_t cluster) const;
  void PutEntryIn(std::vector<uint8_t>& fat, uint32_t cluster, uint32_t value) const;
  // Writes `sectors` of `fat` to every copy, the first copy first.
  FatError WriteFat(const std::vector<uint8_t>& fat, const std::set<uint32_t>& sectors);
  FatError FromDevice(SectorStatus status, bool writing) const;
  FatError CommitWhole();

  // FAT32, in fat_volume_paged.cpp.
  uint32_t FatEntries() const;  // entries the FAT's sectors hold
  // The page that holds `cluster`'s entry, read when not held; null when it
  // cannot be read (the failure is kept for TakeReadError()).
  FatPage* PageOf(uint32_t cluster) const;
  uint32_t PagedEntry(uint32_t cluster) const;
  bool SetPagedEntry(uint32_t cluster, uint32_t value);
  FatError CommitPaged();
  // Builds FAT sectors first .. first + count - 1 as the disk is to hold them
  // after step `step` of a commit: the changes of later steps left out.
  FatError BuildSectors(uint32_t first, uint32_t count, int step, std::vector<uint8_t>& out);
  int StepOf(uint32_t cluster, uint32_t diskWord) const;
  FatError CountFree();
  void CompareCopies();
  void ReadFsInfo();
  FatError InvalidateFsInfo();

  std::shared_ptr<SectorDevice> device_;
  VolumeLayout layout_;
  uint32_t devicePerSector_ = 1;  // device sectors per volume sector
  std::vector<uint8_t> fat_;      // the FAT as changed in memory
  std::vector<uint8_t> disk_;     // the first FAT as written
  std::set<uint32_t> dirtyClusters_;
  std::set<uint32_t> staleSectors_;  // where another copy differs from the first
  std::function<void()> tidy_;
  bool tidied_ = false;
  uint32_t freeClusters_ = 0;
  uint32_t nextFreeHint_ = 2;
  bool damaged_ = false;
  std::vector<uint8_t> scratch_;  // one volume sector
  bool freeKnown_ = false;

  // FAT32.
  bool paged_ = false;
  mutable std::unordered_map<uint32_t, FatPage> pages_;
  mutable uint32_t lastPageIndex_ = 0;
  mutable FatPage* lastPage_ = nullptr;
  mutable uint64_t pageUses_ = 0;
  mutable FatError readError_ = FatError::kOk;
  // The clusters changed since the last commit, with their 32-bit words as
  // the disk holds them.
  std::map<uint32_t, uint32_t> pending_;
  bool fsInfoPresent_ = false;  // a FSInfo sector with its three signatures
  bool fsInfoUnknown_ = false;  // it says "unknown" on the disk already
};

}  // namespace machine::fat
