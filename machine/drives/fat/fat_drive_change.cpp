// The FAT drive's services that change names and directories. Each checks
// everything it will rely on before its first write, so that a refusal leaves
// the volume untouched, and orders its writes so that the volume is
// consistent after each one.
#include <cstring>

#include "machine/drives/fat/fat_drive_impl.h"
#include "machine/drives/fat/fat_long_name.h"

namespace machine::fat {

namespace {

// Deletes short entry `index` with its long name.
FatError DeleteEntry(FatContext& ctx, Directory& dir, uint32_t index) {
  const uint32_t first = MarkLongNameDeleted(dir, index);
  dir.Raw(index)[0] = kDeleted;
  const FatError e = WriteEntryChange(ctx.volume(), dir, first, index);
  ctx.Touched(dir);
  return e;
}

}  // namespace

// The chain is read while the entry still names it, so one that cannot be followed refuses the
// removal before the entry is touched. Only once the deletion is on the disk are the clusters
// freed.
DosResult FatDrive::Remove(const std::string& path) {
  Place place;
  if (DosResult r = Locate(path, place); r != dos_error::kNone) return r;
  // No entry and no leaf means that the path named the root.
  if (!place.entry) return place.leaf.empty() ? dos_error::kAccessDenied : dos_error::kFileNotFound;
  // Copied because DeleteEntry has the directory parsed again, while the first cluster is needed
  // before and the index during that call.
  const FatEntry entry = *place.entry;
  if (entry.info.attr & (attr::kDirectory | attr::kVolume | attr::kReadOnly)) {
    return dos_error::kAccessDenied;
  }
  FatVolume& volume = ctx_->volume();
  if (FatError e = volume.CheckWritable(); e != FatError::kOk) return ToDosError(e);
  std::vector<uint32_t> chain;
  if (entry.firstCluster != 0) {
    if (FatError e = volume.Chain(entry.firstCluster, chain); e != FatError::kOk) {
      return ToDosError(e);
    }
  }
  if (FatError e = DeleteEntry(*ctx_, *place.parent, entry.index); e != FatError::kOk) {
    return ToDosError(e);
  }
  volume.Release(chain);
  return ToDosError(volume.Commit());
}

DosResult FatDrive::Rename(const std::string& from, const std::string& to) {
  Place source, target;
  if (DosResult r = Locate(from, source); r != dos_error::kNone) return r;
  if (!source.entry)
    return source.leaf.empty() ? dos_error::kAccessDenied : dos_error::kFileNotFound;
  const FatEntry entry = *source.entry;
  if (entry.info.attr & attr::kVolume) return dos_error::kFileNotFound;
  if (DosResult r = Locate(to, target); r != dos_error::kNone) return r;
  if (target.leaf.empty() || target.entry) return dos_error::kAccessDenied;
  ShortName name;
  if (!DosToShortName(target.leaf, name)) return dos_error::kPathNotFound;
  FatVolume& volume = ctx_->volume();
  if (FatError e = volume.CheckWritable(); e != FatError::kOk) return ToDosError(e);
  Directory& fromDir = *source.parent;
  Directory& toDir = *target.parent;

  if (fromDir.firstCluster == toDir.firstCluster) {
    // In place: a long name goes with the old short name, unless only the
    // extension changes (a file put aside as .KRX), which the long name takes
    // over. The slots and the entry change in one write when their sectors
    // follow each other on the disk, as they do except across a scattered
    // folder; there the entry's sector goes first (see WriteEntryChange).
    uint32_t first = entry.index;
    if (!KeepLongNameForExtension(fromDir, entry.index, name, first)) {
      first = MarkLongNameDeleted(fromDir, entry.index);
    }
    std::memcpy(fromDir.Raw(entry.index), name.data(), name.size());
    const FatError e = WriteEntryChange(volume, fromDir, first, entry.index);
    ctx_->Touched(fromDir);
    return ToDosError(e);
  }
  // DOS moves files between directories, never directories themselves.
  if (entry.info.attr & attr::kDirectory) return dos_error::kAccessDenied;
  uint32_t index = 0;
  if (FatError e = FreeSlot(volume, toDir, index); e != FatError::kOk) {
    return ToDosError(e);
  }
  // The new entry is written before the old one goes: at no point is the file
  // without a name.
  uint8_t* raw = toDir.Raw(index);
  std::memcpy(raw, fromDir.Raw(entry.index), kEntryBytes);
  std::memcpy(raw, name.data(), name.size());
  FatError e = WriteEntrySector(volume, toDir, index);
  ctx_->Touched(toDir);
  if (e != FatError::kOk) return ToDosError(e);
  e = DeleteEntry(*ctx_, fromDir, entry.index);
  return ToDosError(e);
}

DosResult FatDrive::SetAttributes(const std::string& path, uint8_t attributes) {
  Place place;
  if (DosResult r = Locate(path, place); r != dos_error::kNone) return r;
  if (!place.entry) return place.leaf.empty() ? dos_error::kAccessDenied : dos_error::kFileNotFound;
  const FatEntry entry = *place.entry;
  const bool isDir = entry.info.attr & attr::kDirectory;
  // The directory bit is accepted only where it is already set: 10h is refused for a file but
  // allowed for a directory. The label bit and the two high bits are refused for both.
  if ((attributes & attr::kVolume) || ((attributes & attr::kDirectory) && !isDir) ||
      (attributes & 0xC0)) {
    return dos_error::kAccessDenied;
  }
  if (FatError e = ctx_->volume().CheckWritable(); e != FatError::kOk) return ToDosError(e);
  // A directory stays one even when the caller leaves the bit out: a request for 02h on a
  // directory stores 12h.
  const uint8_t value = static_cast<uint8_t>(
      (attributes & (attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kArchive)) |
      (isDir ? attr::kDirectory : 0));
  return ToDosError(ctx_->UpdateEntry(place.parent->firstCluster, entry.index,
                                      [&](uint8_t* raw) { raw[11] = value; }));
}

DosResult FatDrive::MakeDirectory(const std::string& path) {
  Place place;
  if (DosResult r = Locate(path, place); r != dos_error::kNone) return r;
  if (place.leaf.empty() || place.entry) return dos_error::kAccessDenied;
  ShortName name;
  if (!DosToShortName(place.leaf, name)) return dos_error::kPathNotFound;
  FatVolume& volume = ctx_->volume();
  if (FatError e = volume.CheckWritable(); e != FatError::kOk) return ToDosError(e);
  Directory& parent = *place.parent;
  uint32_t index = 0;
  if (FatError e = FreeSlot(volume, parent, index); e != FatError::kOk) {
    return ToDosError(e);
  }
  std::vector<uint32_t> cluster;
  if (FatError e = volume.Allocate(1, 0, cluster); e != FatError::kOk) {
    return ToDosError(e);
  }
  // The new directory's cluster holds "." and ".." before anything points at it.
  uint16_t time = 0, date = 0;
  ctx_->Now(time, date);
  std::vector<uint8_t> block(volume.layout().ClusterBytes(), 0);
  auto dotEntry = [&](uint8_t* raw, const char* dots, uint32_t target) {
    std::memset(raw, ' ', 11);
    std::memcpy(raw, dots, std::strlen(dots));
    raw[11] = attr::kDirectory;
    PutLe16(raw + 14, time);
    PutLe16(raw + 16, date);
    PutLe16(raw + 18, date);
    PutLe16(raw + 22, time);
    PutLe16(raw + 24, date);
    PutEntryFirstCluster(raw, target, parent.fat32);
  };
  dotEntry(block.data(), ".", cluster[0]);
  dotEntry(block.data() + kEntryBytes, "..", parent.firstCluster);
  if (FatError e =
          volume.WriteInCluster(cluster[0], 0, static_cast<uint32_t>(block.size()), block.data());
      e != FatError::kOk) {
    volume.Release(cluster);
    return ToDosError(e);
  }
  if (FatError e = volume.Commit(); e != FatError::kOk) return ToDosError(e);
  ctx_->Forget(cluster[0]);
  return NewEntry(parent, name, attr::kDirectory, cluster[0], index);
}

DosResult FatDrive::RemoveDirectory(const std::string& path) {
  Place place;
  if (DosResult r = Locate(path, place); r != dos_error::kNone) return r;
  if (place.leaf.empty()) return dos_error::kAccessDenied;
  // A file at this path gives the same error as a missing name.
  if (!place.entry || !(place.entry->info.attr & attr::kDirectory)) return dos_error::kPathNotFound;
  if (path == currentDirectory) return dos_error::kCurrentDirectory;
  const FatEntry entry = *place.entry;
  FatVolume& volume = ctx_->volume();
  if (FatError e = volume.CheckWritable(); e != FatError::kOk) return ToDosError(e);
  std::shared_ptr<Directory> dir;
  if (DosResult r = ctx_->WalkPath(path, dir); r != dos_error::kNone) return r;
  // Deleted entries and long-name slots were left out when the directory was parsed, so they do
  // not keep it from being removed.
  for (const FatEntry& e : dir->entries) {
    if (e.info.name != "." && e.info.name != "..") return dos_error::kAccessDenied;
  }
  std::vector<uint32_t> chain;
  if (FatError e = volume.Chain(entry.firstCluster, chain); e != FatError::kOk) {
    return ToDosError(e);
  }
  if (FatError e = DeleteEntry(*ctx_, *place.parent, entry.index); e != FatError::kOk) {
    return ToDosError(e);
  }
  // Dropped from the cache before its clusters are freed, since the next owner of the first
  // cluster may be a file or another directory.
  ctx_->Forget(entry.firstCluster);
  volume.Release(chain);
  return ToDosError(volume.Commit());
}

}  // namespace machine::fat
