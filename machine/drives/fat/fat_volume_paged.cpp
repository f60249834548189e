// The FAT32 FAT of a volume, held in pages: read as they are needed, let go
// of (the one used longest ago first) when more than the bound are held,
// never while an entry in them waits for its commit. The free count and the
// comparison of the copies stream through the FAT instead of holding it.
#include <algorithm>
#include <cstring>

#include "machine/core/little_endian.h"
#include "machine/drives/fat/fat_volume.h"

namespace machine::fat {

namespace {

constexpr uint32_t kEntryMask = 0x0FFFFFFF;  // the top 4 bits are not the entry's
// 8192 entries a page: cluster 20000 is entry 3616 of page 2.
constexpr uint32_t kEntriesPerPage = FatVolume::kFatPageBytes / 4;
constexpr uint32_t kFsInfoLead = 0x41615252, kFsInfoStruct = 0x61417272, kFsInfoTrail = 0xAA550000,
                   kUnknown = 0xFFFFFFFF;
// Byte offsets within the FSInfo sector.
constexpr size_t kFsInfoFree = 488, kFsInfoNext = 492;

// Checked when the sector is first read and again before it is overwritten.
bool FsInfoSigned(const uint8_t* s) {
  return Le32(s) == kFsInfoLead && Le32(s + 484) == kFsInfoStruct && Le32(s + 508) == kFsInfoTrail;
}

// The order of the values counts: BuildSectors takes a greater one for a later step.
enum Step { kTaken, kRelinked, kFreed, kUnchanged };

}  // namespace

uint32_t FatVolume::FatEntries() const {
  return static_cast<uint32_t>(
      std::min<uint64_t>(uint64_t{layout_.sectorsPerFat} * layout_.bytesPerSector / 4, kEntryMask));
}

// The pointer holds until the page is let go, which a later call for another page may do unless
// the page is pinned.
FatVolume::FatPage* FatVolume::PageOf(uint32_t cluster) const {
  // Leaves readError_ alone, so that callers can tell an entry outside the FAT from a failed read.
  if (cluster >= FatEntries()) return nullptr;
  const uint32_t index = cluster / kEntriesPerPage;
  if (lastPage_ && lastPageIndex_ == index) {
    lastPage_->used = ++pageUses_;
    return lastPage_;
  }
  auto it = pages_.find(index);
  if (it == pages_.end()) {
    // Pinned pages are passed over. When all of them are pinned nothing is let go, and the map
    // grows beyond kMaxFatPages.
    if (pages_.size() >= kMaxFatPages) {
      auto oldest = pages_.end();
      for (auto p = pages_.begin(); p != pages_.end(); ++p) {
        if (p->second.pinned == 0 &&
            (oldest == pages_.end() || p->second.used < oldest->second.used))
          oldest = p;
      }
      if (oldest != pages_.end()) {
        // The shortcut must not outlive the page it points to.
        if (lastPage_ == &oldest->second) lastPage_ = nullptr;
        pages_.erase(oldest);
      }
    }
    const uint32_t bps = layout_.bytesPerSector;
    const uint32_t perPage = kFatPageBytes / bps;
    const uint32_t first = index * perPage;
    // The last page may be shorter: with 100 sectors a FAT and 64 a page, page 1 has 36.
    const uint32_t count = std::min(perPage, layout_.sectorsPerFat - first);
    // Without mirroring only the active copy is kept up to date, so it is the one read.
    const uint32_t copy = layout_.mirrored ? 0 : layout_.activeFat;
    FatPage page;
    page.bytes.resize(size_t{count} * bps);
    const uint64_t sector =
        uint64_t{layout_.firstFatSector} + uint64_t{copy} * layout_.sectorsPerFat + first;
    const FatError e = FromDevice(
        device_->Read(sector * devicePerSector_, count * devicePerSector_, page.bytes.data()),
        false);
    if (e != FatError::kOk) {
      readError_ = e;
      return nullptr;
    }
    // An unordered_map does not move its elements when it grows, so the FatPage pointers held
    // elsewhere stay good.
    it = pages_.emplace(index, std::move(page)).first;
  }
  it->second.used = ++pageUses_;
  lastPageIndex_ = index;
  lastPage_ = &it->second;
  return lastPage_;
}

uint32_t FatVolume::PagedEntry(uint32_t cluster) const {
  const FatPage* page = PageOf(cluster);
  if (!page) return layout_.BadCluster();
  return Le32(page->bytes.data() + size_t{cluster % kEntriesPerPage} * 4) & kEntryMask;
}

bool FatVolume::SetPagedEntry(uint32_t cluster, uint32_t value) {
  FatPage* page = PageOf(cluster);
  if (!page) return false;
  uint8_t* at = page->bytes.data() + size_t{cluster % kEntriesPerPage} * 4;
  const uint32_t word = Le32(at);
  // emplace keeps the first word recorded. A free entry set to 5 and then to 9 still has 0 here,
  // the disk's value, and pins its page only once.
  if (pending_.emplace(cluster, word).second) ++page->pinned;
  // The top 4 bits stay as they were read.
  PutLe32(at, (word & ~kEntryMask) | (value & kEntryMask));
  const uint32_t old = word & kEntryMask;
  value &= kEntryMask;
  // Until a count has been made there is nothing to adjust; CountFree will see this change in the
  // page itself.
  if (freeKnown_ && old == 0 && value != 0) --freeClusters_;
  if (freeKnown_ && old != 0 && value == 0) ++freeClusters_;
  return true;
}

// Compares the disk's word with the entry in memory: 0 to 9 is kTaken, 9 to 12 is kRelinked, 9 to
// 0 is kFreed. A change taken back before the commit is kUnchanged.
int FatVolume::StepOf(uint32_t cluster, uint32_t diskWord) const {
  const uint32_t was = diskWord & kEntryMask;
  const uint32_t now = PagedEntry(cluster);
  if (was == now) return kUnchanged;
  return was == 0 ? kTaken : now == 0 ? kFreed : kRelinked;
}

FatError FatVolume::BuildSectors(uint32_t first, uint32_t count, int step,
                                 std::vector<uint8_t>& out) {
  const uint32_t bps = layout_.bytesPerSector;
  const uint32_t perSector = bps / 4;
  out.resize(size_t{count} * bps);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t firstEntry = (first + i) * perSector;
    const FatPage* page = PageOf(firstEntry);
    if (!page) return TakeReadError() != FatError::kOk ? FatError::kReadFailed : FatError::kDamaged;
    uint8_t* sector = out.data() + size_t{i} * bps;
    // Copies the sector as changed in memory; the loop below then puts back the words whose turn
    // has not come.
    std::memcpy(sector, page->bytes.data() + size_t{firstEntry % kEntriesPerPage} * 4, bps);
    // What a later step changes is left as the disk holds it.
    for (auto it = pending_.lower_bound(firstEntry);
         it != pending_.end() && it->first < firstEntry + perSector; ++it) {
      // In step kTaken, a sector with one entry taken and one freed goes out with the new link and
      // the old value of the freed entry, which follows in step kFreed.
      const int kind = StepOf(it->first, it->second);
      if (kind != kUnchanged && kind > step) {
        PutLe32(sector + size_t{it->first - firstEntry} * 4, it->second);
      }
    }
  }
  return FatError::kOk;
}

FatError FatVolume::CommitPaged() {
  if (pending_.empty() && staleSectors_.empty()) return FatError::kOk;
  const uint32_t bps = layout_.bytesPerSector;
  const uint32_t perSector = bps / 4;
  std::vector<uint32_t> copies;
  // Without mirroring the other copies are not written at all.
  if (layout_.mirrored) {
    for (uint32_t k = 0; k < layout_.fatCount; ++k) copies.push_back(k);
  } else {
    copies.push_back(layout_.activeFat);
  }
  std::vector<uint8_t> run;
  for (const int step : {kTaken, kRelinked, kFreed}) {
    std::set<uint32_t> sectors;
    // Sectors where the copies differ are written in the first step even when no entry in them has
    // changed.
    if (step == kTaken) sectors = staleSectors_;
    // The list is made before the first copy is written, because afterwards StepOf no longer finds
    // these entries changed, and the other copies need the same sectors.
    for (const auto& [cluster, word] : pending_) {
      if (StepOf(cluster, word) == step) sectors.insert(cluster / perSector);
    }
    if (sectors.empty()) continue;
    for (size_t k = 0; k < copies.size(); ++k) {
      bool writeFailed = false;
      const FatError e = ForEachSectorRun(sectors, [&](uint32_t first, uint32_t count) {
        if (FatError b = BuildSectors(first, count, step, run); b != FatError::kOk) return b;
        const uint32_t sector = layout_.firstFatSector + copies[k] * layout_.sectorsPerFat + first;
        if (FatError w = WriteSectors(sector, count, run.data()); w != FatError::kOk) {
          writeFailed = true;
          return w;
        }
        if (k > 0) return FatError::kOk;
        // What the first copy holds now is the disk's.
        for (auto p = pending_.lower_bound(first * perSector);
             p != pending_.end() && p->first < (first + count) * perSector; ++p) {
          // The recorded word becomes the one just written, so the entry counts as kUnchanged in
          // the later steps and in a commit tried again after a failure.
          if (StepOf(p->first, p->second) == step) {
            p->second = Le32(run.data() + size_t{p->first - first * perSector} * 4);
          }
        }
        return FatError::kOk;
      });
      if (e != FatError::kOk) {
        // The other copies are brought level with the first at the next
        // commit; a failed write to the first changed nothing.
        if (writeFailed && k > 0) staleSectors_.insert(sectors.begin(), sectors.end());
        return e;
      }
    }
  }
  // Each pending entry took one hold on its page in SetPagedEntry and gives it back here. An error
  // above returns earlier, so the changed pages stay held.
  for (const auto& [cluster, word] : pending_) {
    if (auto it = pages_.find(cluster / kEntriesPerPage); it != pages_.end() && it->second.pinned)
      --it->second.pinned;
  }
  pending_.clear();
  staleSectors_.clear();
  return FatError::kOk;
}

// Counts through the pages, so changes not yet committed are included. With 20000 clusters it
// takes entries 2 to 8191, 8192 to 16383 and 16384 to 20001.
FatError FatVolume::CountFree() {
  uint32_t free = 0;
  const uint32_t end = layout_.clusterCount + 2;
  for (uint32_t c = 2; c < end;) {
    const FatPage* page = PageOf(c);
    if (!page) {
      const FatError e = TakeReadError();
      return e != FatError::kOk ? e : FatError::kDamaged;
    }
    const uint32_t pageFirst = c - c % kEntriesPerPage;
    const uint32_t pageEnd = static_cast<uint32_t>(std::min<uint64_t>(
        end, pageFirst + std::min<uint64_t>(kEntriesPerPage, page->bytes.size() / 4)));
    // Without an entry to count in this page the loop would never move on.
    if (pageEnd <= c) return FatError::kDamaged;
    for (; c < pageEnd; ++c) {
      if ((Le32(page->bytes.data() + size_t{c - pageFirst} * 4) & kEntryMask) == 0) ++free;
    }
  }
  freeClusters_ = free;
  freeKnown_ = true;
  return FatError::kOk;
}

// Reads the copies from the device, not from the pages, so it tells how they differ on the disk.
void FatVolume::CompareCopies() {
  if (!layout_.mirrored || layout_.fatCount < 2) return;
  const uint32_t bps = layout_.bytesPerSector;
  // 64 KB at a time: 128 sectors of 512 bytes.
  const uint32_t chunk = 65536 / bps;
  std::vector<uint8_t> first(size_t{chunk} * bps), other(size_t{chunk} * bps);
  for (uint32_t at = 0; at < layout_.sectorsPerFat; at += chunk) {
    const uint32_t count = std::min(chunk, layout_.sectorsPerFat - at);
    // A part of the first copy that cannot be read gives nothing to compare with and is passed
    // over.
    if (ReadSectors(layout_.firstFatSector + at, count, first.data()) != FatError::kOk) continue;
    for (uint32_t k = 1; k < layout_.fatCount; ++k) {
      if (ReadSectors(layout_.firstFatSector + k * layout_.sectorsPerFat + at, count,
                      other.data()) != FatError::kOk) {
        continue;
      }
      for (uint32_t s = 0; s < count; ++s) {
        if (std::memcmp(first.data() + size_t{s} * bps, other.data() + size_t{s} * bps, bps))
          staleSectors_.insert(at + s);
      }
    }
  }
}

// Any failure here leaves the volume usable, with the search for free clusters starting at 2.
void FatVolume::ReadFsInfo() {
  if (layout_.fsInfoSector == 0) return;
  if (ReadSectors(layout_.fsInfoSector, 1, scratch_.data()) != FatError::kOk) return;
  if (!FsInfoSigned(scratch_.data())) return;
  fsInfoPresent_ = true;
  const uint32_t free = Le32(scratch_.data() + kFsInfoFree);
  const uint32_t next = Le32(scratch_.data() + kFsInfoNext);
  // Both fields must say "unknown"; with one of them still set, the first write has to update the
  // sector.
  fsInfoUnknown_ = free == kUnknown && next == kUnknown;
  // The free count is not taken over from the disk, only this hint, and only when it names a data
  // cluster.
  if (layout_.IsDataCluster(next)) nextFreeHint_ = next;
}

FatError FatVolume::InvalidateFsInfo() {
  if (!fsInfoPresent_ || fsInfoUnknown_) return FatError::kOk;
  // A buffer of its own: the write that comes first may be in scratch_.
  std::vector<uint8_t> sector(layout_.bytesPerSector);
  const uint64_t at = uint64_t{layout_.fsInfoSector} * devicePerSector_;
  // Goes to the device directly: WriteSectors calls this function while fsInfoUnknown_ is still
  // false and would call it again without end.
  if (FatError e = FromDevice(device_->Read(at, devicePerSector_, sector.data()), false);
      e != FatError::kOk) {
    return e;
  }
  // A sector that no longer has its signatures is left as it is and not looked at again in this
  // mount.
  if (!FsInfoSigned(sector.data())) {
    fsInfoPresent_ = false;
    return FatError::kOk;
  }
  PutLe32(sector.data() + kFsInfoFree, kUnknown);
  PutLe32(sector.data() + kFsInfoNext, kUnknown);
  if (FatError e = FromDevice(device_->Write(at, devicePerSector_, sector.data()), true);
      e != FatError::kOk) {
    return e;
  }
  // Set only after the write succeeded, so a failed one is tried again before the next sector
  // write.
  fsInfoUnknown_ = true;
  return FatError::kOk;
}

}  // namespace machine::fat
