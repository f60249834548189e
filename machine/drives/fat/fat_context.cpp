#include "machine/drives/fat/fat_context.h"

#include <algorithm>

namespace machine::fat {

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

FatContext::FatContext(std::unique_ptr<FatVolume> volume, StampClock clock)
    : volume_(std::move(volume)), clock_(std::move(clock)) {}

void FatContext::Now(uint16_t& time, uint16_t& date) const {
  time = 0;
  date = (15 << 9) | (6 << 5) | 5;  // 1995-06-05 when no clock is given
  if (clock_) clock_(time, date);
}

FatError FatContext::GetDirectory(uint32_t firstCluster, std::shared_ptr<Directory>& out) {
  if (auto it = dirs_.find(firstCluster); it != dirs_.end()) {
    out = it->second;
    return FatError::kOk;
  }
  auto dir = std::make_shared<Directory>();
  if (FatError e = LoadDirectory(*volume_, firstCluster, nextStamp_++, *dir); e != FatError::kOk) {
    return e;
  }
  dirs_[firstCluster] = dir;
  out = std::move(dir);
  return FatError::kOk;
}

void FatContext::Touched(Directory& dir) {
  ReparseDirectory(dir, nextStamp_++);
}

DosResult FatContext::WalkDirectories(const std::vector<std::string>& parts, size_t count,
                                      std::shared_ptr<Directory>& out) {
  std::vector<uint32_t> above{0};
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
  Touched(*dir);
  return e;
}

}  // namespace machine::fat
