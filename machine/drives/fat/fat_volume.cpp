/*
 * Mounts a FAT volume on a sector device and carries out the sector, cluster and FAT work on it.
 * Sector and cluster writes go to the device at once, but a changed FAT entry stays in memory
 * until Commit. For FAT12 and FAT16 two whole images are held, fat_ as changed and disk_ as
 * written, and a commit writes where they differ. FAT32 leaves for the paged functions at Entry,
 * SetEntry and Commit. An entry has no room for an error, so a failed page read is kept in
 * readError_; Chain and Allocate clear it first and ask for it when something looks wrong.
 */
#include "machine/drives/fat/fat_volume.h"

#include <algorithm>
#include <cstring>

#include "machine/core/little_endian.h"

namespace machine::fat {

DosResult ToDosError(FatError error) {
  switch (error) {
    case FatError::kOk:
      return dos_error::kNone;
    case FatError::kDamaged:
      return dos_error::kGeneralFailure;
    case FatError::kReadFailed:
      return dos_error::kReadFault;
    case FatError::kWriteFailed:
      return dos_error::kWriteFault;
    case FatError::kWriteProtected:
      return dos_error::kWriteProtect;
    case FatError::kNotReady:
      return dos_error::kDriveNotReady;
    case FatError::kDiskFull:
      // DOS answers a full root directory or disk with access denied.
      return dos_error::kAccessDenied;
  }
  // The switch has no default, so a value outside the enum ends here as a general failure.
  return dos_error::kGeneralFailure;
}

std::unique_ptr<FatVolume> FatVolume::Mount(std::shared_ptr<SectorDevice> device,
                                            std::string& why) {
  if (!device->IsPresent()) {
    why = "no medium in the drive";
    return nullptr;
  }
  // One device sector is enough: the volume's own sector size is known only after the parse.
  uint8_t boot[SectorDevice::kSectorBytes];
  if (device->SectorCount() == 0 || device->Read(0, 1, boot) != SectorStatus::kOk) {
    why = "the boot sector cannot be read";
    return nullptr;
  }
  const auto layout =
      ParseBootSector(boot, device->SectorCount() * SectorDevice::kSectorBytes, why);
  if (!layout) return nullptr;
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<FatVolume> volume(new FatVolume(std::move(device), *layout));
  // fat_ and disk_ stay empty on this path, and freeKnown_ stays false until FreeClusters asks for
  // a count.
  if (volume->paged_) {
    // The FAT is read as it is needed; the FSInfo sector's hint is taken.
    volume->ReadFsInfo();
    return volume;
  }
  volume->fat_.resize(size_t{layout->sectorsPerFat} * layout->bytesPerSector);
  if (volume->ReadSectors(layout->firstFatSector, layout->sectorsPerFat, volume->fat_.data()) !=
      FatError::kOk) {
    why = "the FAT cannot be read";
    return nullptr;
  }
  // Data clusters are numbered from 2: with 100 clusters the entries are 2 to 101.
  for (uint32_t c = 2; c < layout->clusterCount + 2; ++c) {
    if (volume->Entry(c) == 0) ++volume->freeClusters_;
  }
  volume->freeKnown_ = true;
  volume->disk_ = volume->fat_;
  // A copy that differs from the first was left behind by a cut-off commit;
  // the first is the newer one, and the next commit brings the others level.
  std::vector<uint8_t> copy(volume->fat_.size());
  const uint32_t bps = layout->bytesPerSector;
  for (uint32_t k = 1; k < layout->fatCount; ++k) {
    // A further copy that cannot be read does not stop the mount; it is just not compared.
    if (volume->ReadSectors(layout->firstFatSector + k * layout->sectorsPerFat,
                            layout->sectorsPerFat, copy.data()) != FatError::kOk) {
      continue;
    }
    for (uint32_t s = 0; s < layout->sectorsPerFat; ++s) {
      // Sector numbers in staleSectors_ count from the start of a FAT, not of the volume, so one
      // number serves every copy.
      if (std::memcmp(copy.data() + size_t{s} * bps, volume->fat_.data() + size_t{s} * bps, bps)) {
        volume->staleSectors_.insert(s);
      }
    }
  }
  return volume;
}

FatVolume::FatVolume(std::shared_ptr<SectorDevice> device, const VolumeLayout& layout)
    : device_(std::move(device)),
      layout_(layout),
      devicePerSector_(layout.bytesPerSector / SectorDevice::kSectorBytes),
      scratch_(layout.bytesPerSector),
      paged_(layout.IsFat32()) {}

// `writing` matters only for out-of-range and I/O errors, which have no FatError of their own and
// become a failed write or a failed read.
FatError FatVolume::FromDevice(SectorStatus status, bool writing) const {
  switch (status) {
    case SectorStatus::kOk:
      return FatError::kOk;
    case SectorStatus::kWriteProtected:
      return FatError::kWriteProtected;
    case SectorStatus::kNotReady:
      return FatError::kNotReady;
    case SectorStatus::kOutOfRange:
    case SectorStatus::kIoError:
      break;
  }
  return writing ? FatError::kWriteFailed : FatError::kReadFailed;
}

FatError FatVolume::ReadSectors(uint32_t sector, uint32_t count, uint8_t* out) {
  // Testing `count` first keeps the subtraction from wrapping, as sector + count could. With 100
  // sectors, 2 from sector 98 pass (98 > 98 is false) and 3 do not (98 > 97).
  if (count > layout_.totalSectors || sector > layout_.totalSectors - count) {
    return FatError::kDamaged;
  }
  return FromDevice(
      device_->Read(uint64_t{sector} * devicePerSector_, count * devicePerSector_, out), false);
}

FatError FatVolume::WriteSectors(uint32_t sector, uint32_t count, const uint8_t* in) {
  if (count > layout_.totalSectors || sector > layout_.totalSectors - count) {
    return FatError::kDamaged;
  }
  // The FSInfo counts go to "unknown" before the first write of any kind:
  // no write after it can leave them wrong.
  if (fsInfoPresent_ && !fsInfoUnknown_) {
    // When the FSInfo sector cannot be updated, the caller's write is not made at all.
    if (FatError e = InvalidateFsInfo(); e != FatError::kOk) return e;
  }
  return FromDevice(
      device_->Write(uint64_t{sector} * devicePerSector_, count * devicePerSector_, in), true);
}

// The range must lie within one cluster. With 512-byte sectors, offset 700 and 1500 bytes: 324
// bytes come from the second sector through scratch_, 1024 go straight into `out` as two whole
// sectors, and the last 152 come through scratch_ again. After a failure `out` may be partly
// filled.
FatError FatVolume::ReadInCluster(uint32_t cluster, uint32_t offset, uint32_t bytes, uint8_t* out) {
  if (!layout_.IsDataCluster(cluster) || offset + bytes > layout_.ClusterBytes()) {
    return FatError::kDamaged;
  }
  const uint32_t bps = layout_.bytesPerSector;
  uint32_t sector = layout_.ClusterSector(cluster) + offset / bps;
  uint32_t inSector = offset % bps;
  while (bytes > 0) {
    const uint32_t take = std::min(bytes, bps - inSector);
    if (inSector == 0 && take == bps && bytes >= bps) {
      const uint32_t whole = bytes / bps;
      if (FatError e = ReadSectors(sector, whole, out); e != FatError::kOk) return e;
      out += whole * bps;
      bytes -= whole * bps;
      sector += whole;
      continue;
    }
    if (FatError e = ReadSectors(sector, 1, scratch_.data()); e != FatError::kOk) return e;
    std::memcpy(out, scratch_.data() + inSector, take);
    out += take;
    bytes -= take;
    ++sector;
    inSector = 0;
  }
  return FatError::kOk;
}

// Splits the range as ReadInCluster does. `in` must not point into scratch_, which is overwritten
// for partial sectors. A failure half-way leaves the earlier sectors written.
FatError FatVolume::WriteInCluster(uint32_t cluster, uint32_t offset, uint32_t bytes,
                                   const uint8_t* in) {
  if (!layout_.IsDataCluster(cluster) || offset + bytes > layout_.ClusterBytes()) {
    return FatError::kDamaged;
  }
  const uint32_t bps = layout_.bytesPerSector;
  uint32_t sector = layout_.ClusterSector(cluster) + offset / bps;
  uint32_t inSector = offset % bps;
  while (bytes > 0) {
    const uint32_t take = std::min(bytes, bps - inSector);
    if (inSector == 0 && bytes >= bps) {
      const uint32_t whole = bytes / bps;
      if (FatError e = WriteSectors(sector, whole, in); e != FatError::kOk) return e;
      in += whole * bps;
      bytes -= whole * bps;
      sector += whole;
      continue;
    }
    // The sector is read first so that its bytes outside the range survive the write.
    if (FatError e = ReadSectors(sector, 1, scratch_.data()); e != FatError::kOk) return e;
    std::memcpy(scratch_.data() + inSector, in, take);
    if (FatError e = WriteSectors(sector, 1, scratch_.data()); e != FatError::kOk) return e;
    in += take;
    bytes -= take;
    ++sector;
    inSector = 0;
  }
  return FatError::kOk;
}

FatError FatVolume::ZeroCluster(uint32_t cluster) {
  if (!layout_.IsDataCluster(cluster)) return FatError::kDamaged;
  const std::vector<uint8_t> zeros(layout_.ClusterBytes(), 0);
  return WriteSectors(layout_.ClusterSector(cluster), layout_.sectorsPerCluster, zeros.data());
}

// A FAT12 entry takes a byte and a half: cluster 4 starts at byte 6 and cluster 5 at byte 7,
// sharing that byte. FAT32 entries do not come through here.
size_t FatVolume::EntryOffset(uint32_t cluster) const {
  return layout_.fatBits == 12 ? size_t{cluster} * 3 / 2 : size_t{cluster} * 2;
}

uint32_t FatVolume::EntryIn(const std::vector<uint8_t>& fat, uint32_t cluster) const {
  const size_t at = EntryOffset(cluster);
  // Both bytes must be inside the table. An entry beyond it reads as a bad cluster, so it is never
  // taken for a free one.
  if (at + 1 >= fat.size()) return layout_.BadCluster();
  const uint32_t word = Le16(&fat[at]);
  if (layout_.fatBits == 12) return (cluster & 1) ? word >> 4 : word & 0xFFF;
  return word;
}

// Does not check the offset; SetEntry does so before a cluster gets into dirtyClusters_.
void FatVolume::PutEntryIn(std::vector<uint8_t>& fat, uint32_t cluster, uint32_t value) const {
  const size_t at = EntryOffset(cluster);
  uint32_t word = value;
  if (layout_.fatBits == 12) {
    word = Le16(&fat[at]);
    // The four bits of the neighbouring entry are kept. Putting 0xABC into an odd cluster turns
    // the word 0x1232 into 0xABC2; into an even one, 0x7123 into 0x7ABC.
    word = (cluster & 1) ? ((word & 0x000F) | ((value & 0xFFF) << 4))
                         : ((word & 0xF000) | (value & 0xFFF));
  }
  PutLe16(&fat[at], static_cast<uint16_t>(word));
}

uint32_t FatVolume::Entry(uint32_t cluster) const {
  return paged_ ? PagedEntry(cluster) : EntryIn(fat_, cluster);
}

// Hands over the failure and clears it, so each is told once; readError_ is mutable because
// reading an entry is const.
FatError FatVolume::TakeReadError() const {
  const FatError e = readError_;
  readError_ = FatError::kOk;
  return e;
}

FatError FatVolume::FreeClusters(uint32_t& out) {
  if (!freeKnown_) {
    if (FatError e = CountFree(); e != FatError::kOk) return e;
  }
  out = freeClusters_;
  return FatError::kOk;
}

bool FatVolume::SetEntry(uint32_t cluster, uint32_t value) {
  if (paged_) return SetPagedEntry(cluster, value);
  // The old value is needed after the overwrite, to tell whether the free count moves. An entry
  // going from one link to another leaves it alone.
  const uint32_t old = Entry(cluster);
  if (EntryOffset(cluster) + 1 >= fat_.size()) return false;
  PutEntryIn(fat_, cluster, value);
  dirtyClusters_.insert(cluster);
  if (old == 0 && value != 0) --freeClusters_;
  if (old != 0 && value == 0) ++freeClusters_;
  return true;
}

// Each call adds one hold, so a page with three of the clusters stands in `pinned` three times and
// Unpin takes three holds off. The whole FAT of FAT12/FAT16 needs none.
bool FatVolume::Pin(uint32_t cluster, std::vector<FatPage*>& pinned) {
  if (!paged_) return true;
  FatPage* page = PageOf(cluster);
  if (!page) return false;
  ++page->pinned;
  pinned.push_back(page);
  return true;
}

void FatVolume::Unpin(std::vector<FatPage*>& pinned) {
  for (FatPage* page : pinned) --page->pinned;
  pinned.clear();
}

FatError FatVolume::Chain(uint32_t first, std::vector<uint32_t>& out) {
  out.clear();
  // A failure left from earlier reads would otherwise pass for one of this walk.
  TakeReadError();
  if (!layout_.IsDataCluster(first)) {
    damaged_ = true;
    return FatError::kDamaged;
  }
  // A chain that meets a cluster twice runs round for ever, so it is the
  // one chain longer than the volume's cluster count: counting the links
  // finds it without a map of the clusters met.
  uint32_t cluster = first;
  for (;;) {
    out.push_back(cluster);
    const uint32_t next = Entry(cluster);
    // The end is tested before the length, so a chain through every cluster is still good. With 3
    // clusters, 2 -> 3 -> 4 -> end passes, while 2 -> 3 -> 2 fails at the third link. On failure
    // `out` keeps the part walked.
    if (next >= layout_.EndOfChainMin()) return FatError::kOk;
    // Look at the link before following it.
    if (!layout_.IsDataCluster(next) || out.size() >= layout_.clusterCount) {
      // A FAT sector that could not be read is a failed read, not damage.
      if (FatError e = TakeReadError(); e != FatError::kOk) return e;
      damaged_ = true;
      return FatError::kDamaged;
    }
    cluster = next;
  }
}

// When only 3 of 5 clusters are free, those 3 are still taken and linked and the result is
// kDiskFull, so the caller has to look at `out` as well as the error.
FatError FatVolume::Allocate(uint32_t count, uint32_t after, std::vector<uint32_t>& out) {
  out.clear();
  // Comes before any FAT state is read here, since it may run the tidy-up, which changes entries.
  if (FatError e = CheckWritable(); e != FatError::kOk) return e;
  TakeReadError();
  // The FAT pages of what is linked stay held until it is linked, so that no
  // link below can fail half-way.
  std::vector<FatPage*> pinned;
  if (after != 0 && !Pin(after, pinned)) return FatError::kReadFailed;
  const uint32_t total = layout_.clusterCount;
  uint32_t c = nextFreeHint_;
  for (uint32_t scanned = 0; scanned < total && out.size() < count; ++scanned) {
    // The hint may stand one past the last cluster; the search goes on from 2, and `scanned` ends
    // it after one full round.
    if (!layout_.IsDataCluster(c)) c = 2;
    if (Entry(c) == 0 && Pin(c, pinned)) out.push_back(c);
    ++c;
  }
  if (out.size() < count) {
    // A FAT sector that could not be read may hold free clusters: not full.
    if (FatError e = TakeReadError(); e != FatError::kOk) {
      Unpin(pinned);
      out.clear();
      return e;
    }
  }
  if (out.empty()) {
    Unpin(pinned);
    return FatError::kDiskFull;
  }
  nextFreeHint_ = out.back() + 1;
  for (size_t i = 0; i < out.size(); ++i) {
    // With 7, 9 and 12 taken: 7 -> 9, 9 -> 12, 12 -> end of chain.
    SetEntry(out[i], i + 1 < out.size() ? out[i + 1] : layout_.EndOfChain());
  }
  // Overwrites whatever `after` held, so it must be the last cluster of its chain.
  if (after != 0) SetEntry(after, out.front());
  Unpin(pinned);
  return out.size() < count ? FatError::kDiskFull : FatError::kOk;
}

// Pins all pages in a first pass and frees in a second, so an unreadable page is met before
// anything has changed.
void FatVolume::Release(const std::vector<uint32_t>& clusters) {
  std::vector<FatPage*> pinned;
  for (uint32_t c : clusters) {
    if (layout_.IsDataCluster(c) && !Pin(c, pinned)) {
      // Left taken: clusters that no entry reaches, which a tidy-up gives back.
      Unpin(pinned);
      TakeReadError();
      return;
    }
  }
  for (uint32_t c : clusters) {
    if (layout_.IsDataCluster(c)) SetEntry(c, 0);
  }
  Unpin(pinned);
  // Only the first cluster of the list can lower the hint; others below it are still found when a
  // search wraps round.
  if (!clusters.empty()) nextFreeHint_ = std::min(nextFreeHint_, clusters.front());
}

// `fat` is a whole FAT image, of which only `sectors` are written. disk_ follows the first copy
// run by run, so after a failure it still tells what that copy holds.
FatError FatVolume::WriteFat(const std::vector<uint8_t>& fat, const std::set<uint32_t>& sectors) {
  const uint32_t bps = layout_.bytesPerSector;
  for (uint32_t copy = 0; copy < layout_.fatCount; ++copy) {
    const FatError e = ForEachSectorRun(sectors, [&](uint32_t first, uint32_t count) {
      const size_t at = size_t{first} * bps;
      const uint32_t sector = layout_.firstFatSector + copy * layout_.sectorsPerFat + first;
      if (FatError w = WriteSectors(sector, count, fat.data() + at); w != FatError::kOk) return w;
      if (copy == 0) std::copy_n(fat.data() + at, size_t{count} * bps, disk_.data() + at);
      return FatError::kOk;
    });
    if (e != FatError::kOk) {
      // The other copies are brought level with the first at the next
      // commit; a failed write to the first changed nothing.
      if (copy > 0) staleSectors_.insert(sectors.begin(), sectors.end());
      return e;
    }
  }
  return FatError::kOk;
}

FatError FatVolume::Commit() {
  return paged_ ? CommitPaged() : CommitWhole();
}

FatError FatVolume::CommitWhole() {
  const uint32_t bps = layout_.bytesPerSector;
  enum Step { kTaken, kRelinked, kFreed };
  if (dirtyClusters_.empty() && staleSectors_.empty()) return FatError::kOk;
  std::vector<uint8_t> next;
  // When a file ending at 10 grows by 11 and 12, kTaken writes 11 -> 12 and 12 -> end, and
  // kRelinked then writes 10 -> 11. An entry already written equals disk_ and drops out of the
  // later steps.
  for (const Step step : {kTaken, kRelinked, kFreed}) {
    std::set<uint32_t> sectors;
    if (step == kTaken) {
      for (uint32_t s : staleSectors_) {
        if (s < layout_.sectorsPerFat) sectors.insert(s);
      }
    }
    for (uint32_t c : dirtyClusters_) {
      const uint32_t was = EntryIn(disk_, c);
      const uint32_t now = Entry(c);
      if (was == now) continue;
      const Step kind = was == 0 ? kTaken : now == 0 ? kFreed : kRelinked;
      if (kind != step) continue;
      // Each step starts from the FAT as the disk holds it after the one before.
      if (next.empty()) next = disk_;
      PutEntryIn(next, c, now);
      const size_t at = EntryOffset(c);
      // A FAT12 entry can lie across two sectors: with 512-byte sectors, cluster 341 has bytes 511
      // and 512, so sectors 0 and 1 are both written.
      for (const size_t byte : {at, at + 1}) {
        if (byte / bps < layout_.sectorsPerFat) sectors.insert(static_cast<uint32_t>(byte / bps));
      }
    }
    if (sectors.empty()) continue;
    if (next.empty()) next = disk_;
    // Once written, the sectors changed are what the disk holds: `next`
    // is the FAT as on the disk again, and goes on to the next step as it is.
    if (FatError e = WriteFat(next, sectors); e != FatError::kOk) return e;
  }
  // Reached only when every step succeeded; after an error the sets stay for the next commit.
  dirtyClusters_.clear();
  staleSectors_.clear();
  return FatError::kOk;
}

// The FAT must be handed to the device before the device is told to flush.
FatError FatVolume::Flush() {
  if (FatError e = Commit(); e != FatError::kOk) return e;
  return FromDevice(device_->Flush(), true);
}

FatError FatVolume::CheckWritable() {
  if (!device_->IsPresent()) return FatError::kNotReady;
  if (device_->IsWriteProtected()) return FatError::kWriteProtected;
  if (damaged_) return FatError::kDamaged;
  PrepareChange();
  return FatError::kOk;
}

// Returning early leaves tidied_ false, so a disk that is write-protected now is still tidied once
// it can be written.
void FatVolume::PrepareChange() {
  if (tidied_ || !device_->IsPresent() || device_->IsWriteProtected() || damaged_) return;
  // Set before the tidy-up runs: a change it makes through Allocate comes back here by way of
  // CheckWritable and would start it again.
  tidied_ = true;
  // Mount compares the copies of a FAT held whole; for FAT32 it happens here, before any entry
  // changes.
  if (paged_) CompareCopies();
  if (tidy_) tidy_();
}

}  // namespace machine::fat
