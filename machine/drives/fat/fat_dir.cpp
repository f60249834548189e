#include "machine/drives/fat/fat_dir.h"

#include <algorithm>
#include <cstring>

namespace machine::fat {

uint32_t EntryFirstCluster(const uint8_t* raw, bool fat32) {
  return Le16(raw + 26) | (fat32 ? uint32_t{Le16(raw + 20)} << 16 : 0);
}
void PutEntryFirstCluster(uint8_t* raw, uint32_t cluster, bool fat32) {
  PutLe16(raw + 26, static_cast<uint16_t>(cluster));
  if (fat32) PutLe16(raw + 20, static_cast<uint16_t>(cluster >> 16));
}

namespace {

bool ValidNameByte(uint8_t c) {
  if (c < 0x20 || c == 0x7F) return false;
  return std::strchr("\"*+,/:;<=>?[\\]|.", c) == nullptr;
}

}  // namespace

std::string ShortNameToDos(const uint8_t* raw, bool label) {
  auto trimmed = [](const uint8_t* p, size_t n) {
    std::string s(reinterpret_cast<const char*>(p), n);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  std::string base = trimmed(raw, 8);
  if (!base.empty() && static_cast<uint8_t>(base[0]) == 0x05) base[0] = static_cast<char>(0xE5);
  const std::string ext = trimmed(raw + 8, 3);
  if (label) {
    if (ext.empty()) return base;
    return std::string(reinterpret_cast<const char*>(raw), 8) + "." + ext;
  }
  return ext.empty() ? base : base + "." + ext;
}

bool DosToShortName(const std::string& name, ShortName& out) {
  out.fill(' ');
  const size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  auto put = [&out](const std::string& part, size_t at) {
    for (size_t i = 0; i < part.size(); ++i) {
      const uint8_t c = static_cast<uint8_t>(part[i]);
      if (!ValidNameByte(c) || c == ' ') return false;
      out[at + i] = c;
    }
    return true;
  };
  if (!put(base, 0) || !put(ext, 8)) return false;
  if (out[0] == kDeleted) out[0] = 0x05;  // E5h as a first character is stored as 05h
  return true;
}

namespace {

constexpr size_t kFewEntries = 8;  // looked through one by one

size_t NameHash(std::string_view name) {
  uint32_t h = 2166136261u;
  for (const char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h;
}

// How many of `sectors` from position `i` on, before position `end`, follow
// each other on the disk (at least one).
size_t RunFrom(const std::vector<uint32_t>& sectors, size_t i, size_t end) {
  size_t count = 1;
  while (i + count < end && sectors[i + count] == sectors[i] + count) ++count;
  return count;
}

}  // namespace

void Directory::MakeNames() const {
  size_t slots = 16;
  while (slots < entries.size() * 2) slots *= 2;
  names_.assign(slots, 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].info.attr & attr::kVolume) continue;
    // Entries go in in order, so the first of two with one name is met first.
    size_t at = NameHash(entries[i].info.name) & (slots - 1);
    while (names_[at] != 0) at = (at + 1) & (slots - 1);
    names_[at] = static_cast<uint32_t>(i + 1);
  }
}

const FatEntry* Directory::Find(std::string_view name) const {
  if (entries.size() <= kFewEntries) {
    for (const FatEntry& e : entries) {
      if ((e.info.attr & attr::kVolume) == 0 && e.info.name == name) return &e;
    }
    return nullptr;
  }
  if (names_.empty()) MakeNames();
  const size_t mask = names_.size() - 1;
  for (size_t at = NameHash(name) & mask; names_[at] != 0; at = (at + 1) & mask) {
    const FatEntry& e = entries[names_[at] - 1];
    if (e.info.name == name) return &e;
  }
  return nullptr;
}

void ReparseDirectory(Directory& dir, uint64_t stamp) {
  dir.entries.clear();
  dir.ForgetNames();
  const bool root = dir.firstCluster == 0;
  for (uint32_t i = 0; i < dir.EntryCount(); ++i) {
    const uint8_t* e = dir.Raw(i);
    if (e[0] == 0x00) break;  // nothing is used after the first never-used entry
    if (e[0] == kDeleted) continue;
    const uint8_t a = e[11];
    if (IsLongNameSlot(a)) continue;
    const bool label = (a & attr::kVolume) != 0;
    if (label && (!root || (a & attr::kDirectory))) continue;
    FatEntry entry;
    entry.info.name = ShortNameToDos(e, label);
    // The search hands the entry's attribute byte over whole, the two high
    // bits included, as DOS copies it: programs class entries by them.
    entry.info.attr = label ? attr::kVolume : a;
    entry.info.time = Le16(e + 22);
    entry.info.date = Le16(e + 24);
    entry.info.size = (a & attr::kDirectory) || label ? 0 : Le32(e + 28);
    entry.firstCluster = EntryFirstCluster(e, dir.fat32);
    entry.index = i;
    dir.entries.push_back(std::move(entry));
  }
  auto listing = std::make_shared<DirListing>();
  listing->stamp = stamp;
  if (!root) {
    // A subdirectory always lists "." and ".." first, even when its own
    // entries for them are missing.
    const bool hasDot = !dir.entries.empty() && dir.entries[0].info.name == ".";
    const bool hasDotDot = dir.entries.size() > 1 && dir.entries[1].info.name == "..";
    if (!hasDot || !hasDotDot) {
      listing->entries.push_back(DirEntry{".", attr::kDirectory, 0, 0, 0});
      listing->entries.push_back(DirEntry{"..", attr::kDirectory, 0, 0, 0});
    }
  }
  for (const FatEntry& e : dir.entries) {
    if (root && (e.info.name == "." || e.info.name == "..")) continue;
    listing->entries.push_back(e.info);
  }
  dir.listing = std::move(listing);
}

FatError LoadDirectory(FatVolume& volume, uint32_t firstCluster, uint64_t stamp, Directory& out) {
  const VolumeLayout& v = volume.layout();
  out = Directory{};
  out.firstCluster = firstCluster;
  out.fat32 = v.IsFat32();
  if (firstCluster == 0 && !v.IsFat32()) {
    for (uint32_t s = 0; s < v.rootSectors; ++s) out.sectors.push_back(v.firstRootSector + s);
  } else {
    std::vector<uint32_t> chain;
    if (FatError e = volume.Chain(v.DirectoryStart(firstCluster), chain); e != FatError::kOk) {
      return e;
    }
    const uint32_t maxClusters =
        std::max<uint32_t>(1, kMaxDirEntries * kEntryBytes / v.ClusterBytes());
    if (chain.size() > maxClusters) {
      volume.MarkDamaged();
      return FatError::kDamaged;
    }
    for (uint32_t c : chain) {
      for (uint32_t s = 0; s < v.sectorsPerCluster; ++s)
        out.sectors.push_back(v.ClusterSector(c) + s);
    }
  }
  // Runs of consecutive sectors are read in one go, until the run that holds
  // the first never-used entry; only the sectors up to that entry are kept.
  // The runs pass through one buffer, so that the unused rest of a
  // directory's clusters never takes memory of its own.
  static thread_local std::vector<uint8_t> run;
  const uint32_t bps = v.bytesPerSector;
  size_t i = 0;
  bool ended = false;
  while (i < out.sectors.size() && !ended) {
    const size_t count = RunFrom(out.sectors, i, out.sectors.size());
    run.resize(count * bps);
    if (FatError e = volume.ReadSectors(out.sectors[i], static_cast<uint32_t>(count), run.data());
        e != FatError::kOk) {
      return e;
    }
    size_t keep = run.size();
    for (size_t at = 0; at < run.size(); at += kEntryBytes) {
      if (run[at] == 0x00) {
        keep = (at / bps + 1) * bps;
        ended = true;
        break;
      }
    }
    out.bytes.insert(out.bytes.end(), run.begin(), run.begin() + static_cast<std::ptrdiff_t>(keep));
    i += count;
  }
  if (run.capacity() > kMaxDirEntries * kEntryBytes / 8) std::vector<uint8_t>().swap(run);
  ReparseDirectory(out, stamp);
  return FatError::kOk;
}

FatError HoldWhole(FatVolume& volume, Directory& dir) {
  const uint32_t bps = volume.layout().bytesPerSector;
  size_t i = dir.bytes.size() / bps;
  const size_t held = dir.bytes.size();
  dir.bytes.resize(dir.sectors.size() * size_t{bps});
  while (i < dir.sectors.size()) {
    const size_t count = RunFrom(dir.sectors, i, dir.sectors.size());
    if (FatError e = volume.ReadSectors(dir.sectors[i], static_cast<uint32_t>(count),
                                        dir.bytes.data() + i * bps);
        e != FatError::kOk) {
      dir.bytes.resize(held);
      return e;
    }
    i += count;
  }
  return FatError::kOk;
}

FatError WriteEntrySector(FatVolume& volume, Directory& dir, uint32_t index) {
  return WriteEntries(volume, dir, index, index);
}

FatError FreeSlot(FatVolume& volume, Directory& dir, uint32_t& index) {
  // The slot taken may be the first never-used one: what follows it must be
  // held, as a listing then reads on to the next one.
  if (FatError e = HoldWhole(volume, dir); e != FatError::kOk) return e;
  for (uint32_t i = 0; i < dir.EntryCount(); ++i) {
    const uint8_t first = dir.Raw(i)[0];
    if (first == 0x00 || first == kDeleted) {
      index = i;
      return FatError::kOk;
    }
  }
  const VolumeLayout& v = volume.layout();
  if ((dir.firstCluster == 0 && !v.IsFat32()) || dir.EntryCount() >= kMaxDirEntries) {
    return FatError::kDiskFull;
  }
  if (FatError e = volume.CheckWritable(); e != FatError::kOk) return e;
  std::vector<uint32_t> chain;
  if (FatError e = volume.Chain(v.DirectoryStart(dir.firstCluster), chain); e != FatError::kOk) {
    return e;
  }
  std::vector<uint32_t> added;
  if (FatError e = volume.Allocate(1, chain.back(), added); e != FatError::kOk) return e;
  // The new cluster is zeroed before the FAT points at it on disk.
  if (FatError e = volume.ZeroCluster(added[0]); e != FatError::kOk) return e;
  if (FatError e = volume.Commit(); e != FatError::kOk) return e;
  index = dir.EntryCount();
  for (uint32_t s = 0; s < v.sectorsPerCluster; ++s)
    dir.sectors.push_back(v.ClusterSector(added[0]) + s);
  dir.bytes.resize(dir.bytes.size() + v.ClusterBytes(), 0);
  return FatError::kOk;
}

uint32_t MarkLongNameDeleted(Directory& dir, uint32_t index) {
  constexpr uint8_t kLastSlot = 0x40;
  constexpr uint32_t kMostSlots = 20;  // 255 characters, 13 a slot
  uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) {
    sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + dir.Raw(index)[i]);
  }
  uint32_t first = index;  // the first slot of the long name, once one is found
  for (uint32_t n = 1; n <= kMostSlots && n <= index; ++n) {
    const uint8_t* e = dir.Raw(index - n);
    if (!IsLongNameSlot(e[11]) || e[13] != sum || (e[0] & ~kLastSlot) != static_cast<int>(n)) break;
    if (e[0] & kLastSlot) {
      first = index - n;
      break;
    }
  }
  for (uint32_t i = first; i < index; ++i) dir.Raw(i)[0] = kDeleted;
  return first;
}

namespace {

uint8_t ShortNameChecksum(const uint8_t* raw) {
  uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + raw[i]);
  return sum;
}

}  // namespace

FatError WriteEntryChange(FatVolume& volume, Directory& dir, uint32_t first, uint32_t index) {
  const uint32_t bps = volume.layout().bytesPerSector;
  const size_t from = size_t{first} * kEntryBytes / bps;
  const size_t at = size_t{index} * kEntryBytes / bps;
  if (at >= dir.sectors.size()) return FatError::kDamaged;
  // The run of sectors that follow each other on the disk and end with the
  // short entry's.
  size_t start = at;
  while (start > from && dir.sectors[start - 1] + 1 == dir.sectors[start]) --start;
  if (start == from) return WriteEntries(volume, dir, first, index);
  uint8_t* bytes = dir.bytes.data() + start * bps;
  if (FatError e =
          volume.WriteSectors(dir.sectors[start], static_cast<uint32_t>(at - start + 1), bytes);
      e != FatError::kOk) {
    // Nothing was made: memory holds what the disk holds again, slots and all.
    for (size_t i = from; i <= at; ++i)
      volume.ReadSectors(dir.sectors[i], 1, dir.bytes.data() + i * bps);
    return e;
  }
  const uint32_t lastSlot = static_cast<uint32_t>(start * bps / kEntryBytes) - 1;
  WriteEntries(volume, dir, first, lastSlot);  // a failure leaves stray slots, tidied later
  return FatError::kOk;
}

std::vector<uint32_t> StraySlots(const Directory& dir) {
  constexpr uint8_t kLastSlot = 0x40;
  std::vector<uint32_t> stray;
  const auto raw = [&dir](uint32_t i) { return dir.bytes.data() + size_t{i} * kEntryBytes; };
  const uint32_t count = dir.EntryCount();
  for (uint32_t i = 0; i < count;) {
    const uint8_t* e = raw(i);
    if (e[0] == 0x00) break;
    if (e[0] == kDeleted || !IsLongNameSlot(e[11])) {
      ++i;
      continue;
    }
    // A long name starts with its last slot, numbered N, and runs down to 1.
    const uint32_t slots = e[0] & 0x3F;
    bool whole = (e[0] & kLastSlot) && slots >= 1 && slots <= 20 && i + slots < count;
    for (uint32_t k = 0; whole && k < slots; ++k) {
      const uint8_t* s = raw(i + k);
      whole = s[0] != kDeleted && IsLongNameSlot(s[11]) && (s[0] & 0x3F) == slots - k &&
              ((s[0] & kLastSlot) != 0) == (k == 0) && s[13] == e[13];
    }
    if (whole) {
      const uint8_t* entry = raw(i + slots);
      whole = entry[0] != 0x00 && entry[0] != kDeleted && !IsLongNameSlot(entry[11]) &&
              ShortNameChecksum(entry) == e[13];
    }
    if (whole) {
      i += slots + 1;
    } else {
      stray.push_back(i++);
    }
  }
  return stray;
}

FatError WriteEntries(FatVolume& volume, Directory& dir, uint32_t first, uint32_t last) {
  const uint32_t bps = volume.layout().bytesPerSector;
  size_t at = size_t{first} * kEntryBytes / bps;
  const size_t end = size_t{last} * kEntryBytes / bps;
  if (end >= dir.sectors.size()) return FatError::kDamaged;
  while (at <= end) {
    const size_t run = RunFrom(dir.sectors, at, end + 1);
    uint8_t* bytes = dir.bytes.data() + at * bps;
    if (FatError e = volume.WriteSectors(dir.sectors[at], static_cast<uint32_t>(run), bytes);
        e != FatError::kOk) {
      // The change stays off the directory held in memory as well, so that
      // no later write of these sectors makes it after all.
      volume.ReadSectors(dir.sectors[at], static_cast<uint32_t>(run), bytes);
      return e;
    }
    at += run;
  }
  return FatError::kOk;
}

}  // namespace machine::fat
