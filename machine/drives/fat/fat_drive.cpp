// The FAT drive's reading services, its file creation and its mount.
#include "machine/drives/fat/fat_drive.h"

#include <cstring>

#include "machine/dos/disk_space.h"
#include "machine/drives/fat/fat_drive_impl.h"

namespace machine {

namespace fat {

// Splits a path into its folder and last name, then looks the name up: "A\B\C.TXT" walks "A\B" and
// searches there for "C.TXT". A name that is not found is no error: the result is kNone with a
// null entry, so each caller decides what absence means. Only on kNone may the caller use
// out.parent.
DosResult FatDrive::Locate(const std::string& path, Place& out) {
  // The common case, a name after the path of its folder, goes by the path
  // as given, the way the last walk is kept.
  const size_t cut = path.find_last_of("\\/");
  // A bare name has no separator, and a path ending in one has nothing after it. Both take the
  // slower route through SplitPath below.
  if (cut != std::string::npos && cut + 1 < path.size()) {
    if (DosResult r = ctx_->WalkPath(std::string_view(path).substr(0, cut), out.parent);
        r != dos_error::kNone) {
      return r;
    }
    out.leaf = path.substr(cut + 1);
    out.entry = out.parent->Find(out.leaf);
    return dos_error::kNone;
  }
  const PathParts parts = SplitPath(path);
  // The size is tested first because subtracting 1 from an unsigned zero would wrap to a huge
  // count.
  if (DosResult r = ctx_->WalkDirectories(parts, parts.empty() ? 0 : parts.size() - 1, out.parent);
      r != dos_error::kNone) {
    return r;
  }
  out.leaf = parts.empty() ? std::string() : std::string(parts.back());
  out.entry = out.leaf.empty() ? nullptr : out.parent->Find(out.leaf);
  return dos_error::kNone;
}

// Shares the listing the directory object already holds instead of copying it, hence the pointer
// to const. On failure `out` is left as it was.
DosResult FatDrive::List(const std::string& directory, std::shared_ptr<const DirListing>& out) {
  std::shared_ptr<Directory> dir;
  if (DosResult r = ctx_->WalkPath(directory, dir); r != dos_error::kNone) return r;
  out = dir->listing;
  return dos_error::kNone;
}

DosResult FatDrive::Lookup(const std::string& path, DirEntry& out) {
  Place place;
  if (DosResult r = Locate(path, place); r != dos_error::kNone) return r;
  if (place.leaf.empty()) {
    // The root has no entry of its own on the disk, so a nameless directory with zero size and
    // stamps stands for it.
    out = DirEntry{"", attr::kDirectory, 0, 0, 0};
    return dos_error::kNone;
  }
  if (!place.entry) return dos_error::kFileNotFound;
  out = place.entry->info;
  return dos_error::kNone;
}

// The access code is checked before the path, so a bad mode is reported even for a file that does
// not exist.
DosResult FatDrive::Open(const std::string& path, uint8_t openMode,
                         std::unique_ptr<OpenFile>& out) {
  const uint8_t access = open_mode::AccessOf(openMode);
  if (access > open_mode::kReadWrite) return dos_error::kInvalidAccessCode;
  Place place;
  if (DosResult r = Locate(path, place); r != dos_error::kNone) return r;
  if (place.leaf.empty()) return dos_error::kAccessDenied;
  if (!place.entry) return dos_error::kFileNotFound;
  // Copied, because the pointer in `place` is valid only until the directory changes.
  const FatEntry entry = *place.entry;
  if (entry.info.attr & (attr::kDirectory | attr::kVolume)) return dos_error::kAccessDenied;
  const bool writable = access != open_mode::kRead;
  if (writable && (entry.info.attr & attr::kReadOnly)) return dos_error::kAccessDenied;
  // The tidy-up runs before a file is opened for writing, never under one.
  if (writable) ctx_->volume().PrepareChange();
  // The file gets its directory's first cluster and its entry number, which is how it finds the
  // entry again when size or stamps change.
  return OpenFatFile(ctx_, FileLocation{place.parent->firstCluster, entry.index}, entry, writable,
                     out);
}

// Writes a fresh entry for Create and MakeDirectory and returns its number in `index`. Callers
// must already have checked that the volume is writable and the name unused; neither is tested
// here.
DosResult FatDrive::NewEntry(Directory& dir, const ShortName& name, uint8_t attributes,
                             uint32_t firstCluster, uint32_t& index) {
  FatVolume& volume = ctx_->volume();
  if (FatError e = FreeSlot(volume, dir, index); e != FatError::kOk) {
    return ToDosError(e);
  }
  uint16_t time = 0, date = 0;
  ctx_->Now(time, date);
  uint8_t* raw = dir.Raw(index);
  // Clears whatever the slot held before. It also sets the size field to 0, as a new file and a
  // directory both need.
  std::memset(raw, 0, kEntryBytes);
  std::memcpy(raw, name.data(), name.size());
  raw[11] = attributes;
  PutLe16(raw + 14, time);  // created
  PutLe16(raw + 16, date);
  PutLe16(raw + 18, date);  // last access
  PutLe16(raw + 22, time);  // written
  PutLe16(raw + 24, date);
  PutEntryFirstCluster(raw, firstCluster, dir.fat32);
  const FatError e = WriteEntrySector(volume, dir, index);
  // Called even when the write failed, since the bytes in memory have changed by then.
  ctx_->Touched(dir);
  return ToDosError(e);
}

// Creates an empty file, or empties an existing one in its own entry, and opens it for writing.
// The checks come before the first change, so a refused name or attribute leaves the old contents
// alone.
DosResult FatDrive::Create(const std::string& path, uint8_t attributes,
                           std::unique_ptr<OpenFile>& out) {
  Place place;
  if (DosResult r = Locate(path, place); r != dos_error::kNone) return r;
  if (place.leaf.empty()) return dos_error::kAccessDenied;
  ShortName name;
  if (!DosToShortName(place.leaf, name)) return dos_error::kPathNotFound;
  FatVolume& volume = ctx_->volume();
  if (FatError e = volume.CheckWritable(); e != FatError::kOk) return ToDosError(e);
  // Directory and volume bits from the caller are dropped and the archive bit is added: a request
  // for hidden plus directory gives hidden plus archive.
  const uint8_t fileAttr = static_cast<uint8_t>(
      (attributes & (attr::kReadOnly | attr::kHidden | attr::kSystem)) | attr::kArchive);
  Directory& dir = *place.parent;
  uint32_t index = 0;
  if (place.entry) {
    const FatEntry existing = *place.entry;
    if (existing.info.attr & (attr::kDirectory | attr::kVolume | attr::kReadOnly)) {
      return dos_error::kAccessDenied;
    }
    // Truncation: the chain is checked, the entry let go of it, then it is freed.
    std::vector<uint32_t> chain;
    // First cluster 0 marks an empty file, which has no chain to follow.
    if (existing.firstCluster != 0) {
      if (FatError e = volume.Chain(existing.firstCluster, chain); e != FatError::kOk) {
        return ToDosError(e);
      }
    }
    uint16_t time = 0, date = 0;
    ctx_->Now(time, date);
    // Only the attributes, write stamp, first cluster and size are replaced, so the creation stamp
    // survives.
    if (FatError e = ctx_->UpdateEntry(dir.firstCluster, existing.index,
                                       [&](uint8_t* raw) {
                                         raw[11] = fileAttr;
                                         PutLe16(raw + 22, time);
                                         PutLe16(raw + 24, date);
                                         PutEntryFirstCluster(raw, 0, dir.fat32);
                                         PutLe32(raw + 28, 0);
                                       });
        e != FatError::kOk) {
      return ToDosError(e);
    }
    // Freeing comes after the entry update: a stop in between leaves clusters unused, whereas the
    // other order could leave the entry pointing at clusters given to another file.
    volume.Release(chain);
    if (FatError e = volume.Commit(); e != FatError::kOk) return ToDosError(e);
    index = existing.index;
  } else if (DosResult r = NewEntry(dir, name, fileAttr, 0, index); r != dos_error::kNone) {
    return r;
  }
  FatEntry created;
  created.index = index;
  created.info.attr = fileAttr;
  ctx_->Now(created.info.time, created.info.date);
  // Opened writable even when the new attributes include read-only. That bit only refuses later
  // calls to Open for writing.
  return OpenFatFile(ctx_, FileLocation{dir.firstCluster, index}, created, true, out);
}

DosResult FatDrive::FreeSpace(DiskSpace& out) {
  const VolumeLayout& v = ctx_->volume().layout();
  uint32_t free = 0;
  if (FatError e = ctx_->volume().FreeClusters(free); e != FatError::kOk) return ToDosError(e);
  if (v.IsFat32()) {
    // Counts of FAT32 clusters do not fit the 16 bits of the answer: the
    // bytes are given as DOS gives them, capped at 2,147,450,880.
    const int64_t bytes = v.ClusterBytes();
    // The products are taken in 64 bits: 4,194,304 clusters of 4,096 bytes make 17,179,869,184,
    // too much for 32.
    out = DiskSpaceFromBytes(int64_t{free} * bytes, int64_t{v.clusterCount} * bytes);
    return dos_error::kNone;
  }
  out.sectorsPerCluster = static_cast<uint16_t>(v.sectorsPerCluster);
  out.bytesPerSector = static_cast<uint16_t>(v.bytesPerSector);
  // FAT12 and FAT16 cluster counts stay below 65,536, so the narrowing loses nothing.
  out.totalClusters = static_cast<uint16_t>(v.clusterCount);
  out.freeClusters = static_cast<uint16_t>(free);
  return dos_error::kNone;
}

}  // namespace fat

// Mounts the volume, wraps it in a context and proves the root readable before building the drive.
// The device is handed over even when the mount fails.
std::unique_ptr<Drive> MakeFatDrive(std::shared_ptr<SectorDevice> device,
                                    const FatDriveOptions& options, std::string& why) {
  auto volume = fat::FatVolume::Mount(std::move(device), why);
  if (!volume) return nullptr;
  // Shared, because each open file keeps the context too, and so the volume lives on while a file
  // still uses it.
  auto context = std::make_shared<fat::FatContext>(std::move(volume), options.clock);
  // The root directory is read at mount: an unreadable root is no drive.
  std::shared_ptr<fat::Directory> root;
  if (fat::FatError e = context->GetDirectory(0, root); e != fat::FatError::kOk) {
    why = "the root directory cannot be read";
    return nullptr;
  }
  return std::make_unique<fat::FatDrive>(std::move(context), options);
}

}  // namespace machine
