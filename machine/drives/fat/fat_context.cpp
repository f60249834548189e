#include "machine/drives/fat/fat_context.h"

#include <algorithm>
#include <cstddef>

namespace machine::fat {

// Empty components are dropped, so "\A\\B\" gives A and B, and "\" gives none. The loop runs one
// step past the end to close the last component.
PathParts SplitPath(std::string_view path) {
  PathParts parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

FatContext::FatContext(std::unique_ptr<FatVolume> volume, StampClock clock)
    : volume_(std::move(volume)), clock_(std::move(clock)) {
  // The callback keeps this object's address, so the context must not move while the volume can
  // call it.
  volume_->SetTidy([this] { Tidy(); });
}

void FatContext::Tidy() {
  FatVolume& v = *volume_;
  const VolumeLayout& layout = v.layout();
  const bool damagedBefore = v.SeenDamage();
  std::vector<bool> reached(layout.clusterCount + 2, false);
  std::vector<uint32_t> cutAfter;  // the last cluster a file keeps
  std::vector<uint32_t> surplus;
  // Folders with long-name slots that belong to no entry (a rename or a
  // delete cut between its two writes), and those slots.
  std::vector<std::pair<std::shared_ptr<Directory>, std::vector<uint32_t>>> strays;
  // Marks a run of clusters reached; false when one was reached before.
  const auto reach = [&](const std::vector<uint32_t>& chain, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      if (reached[chain[i]]) return false;
      reached[chain[i]] = true;
    }
    return true;
  };
  bool sound = true;
  if (layout.IsFat32()) {
    // The root directory is a chain of its own, reached by no entry.
    std::vector<uint32_t> chain;
    sound = v.Chain(layout.rootCluster, chain) == FatError::kOk && reach(chain, chain.size());
  }
  std::vector<uint32_t> folders{0};
  while (sound && !folders.empty()) {
    const uint32_t folder = folders.back();
    folders.pop_back();
    // A directory held is what the disk holds; one read here is kept while
    // there is room, for the walk that goes on after the tidy-up.
    std::shared_ptr<Directory> held;
    if (auto it = dirs_.find(folder); it != dirs_.end()) {
      held = it->second.dir;
    } else {
      held = std::make_shared<Directory>();
      if (LoadDirectory(v, folder, nextStamp_++, *held) != FatError::kOk) {
        sound = false;
        break;
      }
      if (dirs_.size() < kMaxDirectories && heldBytes_ + held->bytes.size() <= kMaxHeldBytes) {
        Hold(folder, held);
      }
    }
    Directory& dir = *held;
    if (std::vector<uint32_t> stray = StraySlots(dir); !stray.empty()) {
      strays.emplace_back(held, std::move(stray));
    }
    // Every entry in use counts, whatever its attribute byte says: only a
    // plain file's clusters past its size are ever given back.
    for (uint32_t i = 0; sound && i < dir.EntryCount(); ++i) {
      const uint8_t* raw = dir.Raw(i);
      if (raw[0] == 0x00) break;
      if (raw[0] == kDeleted || IsLongNameSlot(raw[11]) || raw[0] == '.') continue;
      const uint32_t first = EntryFirstCluster(raw, layout.IsFat32());
      if (first == 0) continue;
      const uint8_t attributes = raw[11];
      std::vector<uint32_t> chain;
      if (v.Chain(first, chain) != FatError::kOk) {
        sound = false;
        break;
      }
      size_t keep = chain.size();
      const bool plainFile = !(attributes & (attr::kDirectory | attr::kVolume));
      if (plainFile) {
        const uint32_t bytes = layout.ClusterBytes();
        keep = std::max<size_t>(1, (size_t{Le32(raw + 28)} + bytes - 1) / bytes);
        if (keep > chain.size()) {
          sound = false;
          break;
        }
      }
      if (!reach(chain, keep)) {
        sound = false;
        break;
      }
      if (attributes & attr::kDirectory) {
        folders.push_back(first);
      } else if (keep < chain.size()) {
        cutAfter.push_back(chain[keep - 1]);
        surplus.insert(surplus.end(), chain.begin() + static_cast<std::ptrdiff_t>(keep),
                       chain.end());
      }
    }
  }
  v.SetSeenDamage(damagedBefore);
  if (!sound) return;
  for (auto& [dir, slots] : strays) {
    for (uint32_t i : slots) dir->Raw(i)[0] = kDeleted;
    // A slot that cannot be written stays as it was: memory holds the disk.
    WriteEntries(v, *dir, slots.front(), slots.back());
  }
  for (uint32_t c : cutAfter) {
    if (!v.SetEndOfChain(c)) return;  // its FAT sector cannot be read: left as it is
  }
  for (uint32_t c = 2; c < layout.clusterCount + 2; ++c) {
    const uint32_t value = v.Entry(c);
    const bool inUse =
        (value >= 2 && value < layout.clusterCount + 2) || value >= layout.EndOfChainMin();
    if (inUse && !reached[c]) surplus.push_back(c);
  }
  v.Release(surplus);
}

void FatContext::Now(uint16_t& time, uint16_t& date) const {
  time = 0;
  date = (15 << 9) | (6 << 5) | 5;  // 1995-06-05 when no clock is given
  if (clock_) clock_(time, date);
}

// When the load fails, nothing is held and `out` keeps its old value.
FatError FatContext::GetDirectory(uint32_t firstCluster, std::shared_ptr<Directory>& out) {
  if (auto it = dirs_.find(firstCluster); it != dirs_.end()) {
    it->second.used = ++uses_;
    out = it->second.dir;
    return FatError::kOk;
  }
  auto dir = std::make_shared<Directory>();
  if (FatError e = LoadDirectory(*volume_, firstCluster, nextStamp_++, *dir); e != FatError::kOk) {
    return e;
  }
  out = dir;  // held by the caller: never let go by the trim below
  Hold(firstCluster, std::move(dir));
  if (OverBound()) Trim();
  return FatError::kOk;
}

// Expects a cluster that is not held yet: replacing one would leave the old bytes in the running
// total until Trim recounts it.
void FatContext::Hold(uint32_t firstCluster, std::shared_ptr<Directory> dir) {
  heldBytes_ += dir->bytes.size();
  dirs_[firstCluster] = Held{std::move(dir), ++uses_};
}

void FatContext::Forget(uint32_t firstCluster) {
  if (auto it = dirs_.find(firstCluster); it != dirs_.end()) {
    // The total may lag behind a directory whose size changed while held; the min keeps it from
    // wrapping below zero.
    heldBytes_ -= std::min(heldBytes_, it->second.dir->bytes.size());
    dirs_.erase(it);
  }
  lastWalk_ = {};
}

size_t FatContext::HeldBytes() const {
  size_t bytes = 0;
  for (const auto& [cluster, held] : dirs_) bytes += held.dir->bytes.size();
  return bytes;
}

void FatContext::Trim() {
  // Down to three quarters of the bounds at once, so that the search for the
  // oldest runs once in many loads.
  heldBytes_ = HeldBytes();
  std::vector<std::pair<uint64_t, uint32_t>> idle;  // (last use, first cluster)
  for (const auto& [cluster, held] : dirs_) {
    // A use count of 1 means that the map alone holds the directory. Dropping one still in use
    // elsewhere would let a second copy be loaded beside it. The root stays in any case.
    if (cluster != 0 && held.dir.use_count() == 1) idle.emplace_back(held.used, cluster);
  }
  std::sort(idle.begin(), idle.end());
  const size_t target = kMaxDirectories * 3 / 4;
  const size_t targetBytes = kMaxHeldBytes * 3 / 4;
  for (const auto& [used, cluster] : idle) {
    // The totals can stay above target when too few directories are idle.
    if (dirs_.size() <= target && heldBytes_ <= targetBytes) break;
    auto it = dirs_.find(cluster);
    heldBytes_ -= std::min(heldBytes_, it->second.dir->bytes.size());
    dirs_.erase(it);
  }
}

// To be called after a change to a directory's raw bytes, so that its parsed entries match them
// again.
void FatContext::Touched(Directory& dir) {
  ReparseDirectory(dir, nextStamp_++);
  lastWalk_ = {};  // an entry on the way may have changed
}

DosResult FatContext::WalkPath(std::string_view path, std::shared_ptr<Directory>& out) {
  // Compared as plain text, so another spelling of the same path is walked anew. The remembered
  // pointer also keeps Trim from dropping that directory.
  if (lastWalk_.dir && lastWalk_.path == path) {
    out = lastWalk_.dir;
    return dos_error::kNone;
  }
  const PathParts parts = SplitPath(path);
  std::shared_ptr<Directory> dir;
  if (DosResult r = WalkDirectories(parts, parts.size(), dir); r != dos_error::kNone) return r;
  lastWalk_ = LastWalk{std::string(path), dir};
  out = std::move(dir);
  return dos_error::kNone;
}

DosResult FatContext::WalkDirectories(const PathParts& parts, size_t count,
                                      std::shared_ptr<Directory>& out) {
  // The root is never below anything (on FAT32 under its cluster number too).
  std::vector<uint32_t> above{0, volume_->layout().DirectoryStart(0)};
  std::shared_ptr<Directory> dir;
  if (FatError e = GetDirectory(0, dir); e != FatError::kOk) return ToDosError(e);
  for (size_t i = 0; i < count && i < parts.size(); ++i) {
    const FatEntry* entry = dir->Find(parts[i]);
    if (!entry || !(entry->info.attr & attr::kDirectory) || parts[i] == "." || parts[i] == "..") {
      return dos_error::kPathNotFound;
    }
    const uint32_t cluster = entry->firstCluster;
    if (std::find(above.begin(), above.end(), cluster) != above.end()) {
      volume_->MarkDamaged();
      return ToDosError(FatError::kDamaged);
    }
    above.push_back(cluster);
    std::shared_ptr<Directory> next;
    if (FatError e = GetDirectory(cluster, next); e != FatError::kOk) return ToDosError(e);
    dir = std::move(next);
  }
  out = std::move(dir);
  return dos_error::kNone;
}

FatError FatContext::UpdateEntry(uint32_t dirCluster, uint32_t index,
                                 const std::function<void(uint8_t*)>& change) {
  std::shared_ptr<Directory> dir;
  if (FatError e = GetDirectory(dirCluster, dir); e != FatError::kOk) return e;
  if (index >= dir->EntryCount()) return FatError::kDamaged;
  change(dir->Raw(index));
  const FatError e = WriteEntrySector(*volume_, *dir, index);
  // Done even when the write failed, because the held bytes have changed by then; the caller still
  // gets the write's error.
  Touched(*dir);
  return e;
}

}  // namespace machine::fat
