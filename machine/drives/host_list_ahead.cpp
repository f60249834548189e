// The read-ahead's folder listings: workers list the folders the walk goes
// to next, depth first as it goes, and the program's listing takes what they
// found instead of asking the host for each name itself.
#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "machine/core/host_calls.h"
#include "machine/drives/folder_names.h"
#include "machine/drives/host_listing.h"
#include "machine/drives/host_read_ahead.h"

namespace machine {

namespace {

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool Before(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Lists `rel` as the program's own listing would. False when the folder
// cannot be read, or holds a symbolic link (whose target only the program
// follows). `subfolders` gets the folders found, in host name order.
bool ListFolder(const HostSandbox& sandbox, const std::string& rel, HostReadAhead::RawListing& out,
                std::vector<std::string>& subfolders) {
  ::clock_gettime(CLOCK_REALTIME_COARSE, &out.started);
  const int raw = sandbox.Open(rel, O_RDONLY | O_DIRECTORY);
  if (raw < 0) return false;
  UniqueFd fd(raw);
  struct stat dir {};
  if (host_calls::Counted(::fstat(fd.get(), &dir)) != 0) return false;
  out.dev = dir.st_dev;
  out.ino = dir.st_ino;
  out.mtime = dir.st_mtim;
  bool usable = true;
  const int error = ForEachFolderName(fd.get(), [&](const char* name) {
    struct stat st {};
    if (host_calls::Counted(::fstatat(fd.get(), name, &st, AT_SYMLINK_NOFOLLOW)) != 0) {
      usable = false;
      return;
    }
    if (S_ISLNK(st.st_mode)) usable = false;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return;
    if (S_ISDIR(st.st_mode)) subfolders.push_back(JoinRel(rel, name));
    if (!usable) return;
    HostReadAhead::RawEntry& e = out.entries.emplace_back();
    e.name = name;
    e.mode = st.st_mode;
    e.uid = st.st_uid;
    e.gid = st.st_gid;
    e.dev = st.st_dev;
    e.ino = st.st_ino;
    e.size = st.st_size;
    e.mtime = st.st_mtim;
    e.kept = ReadDosAttribAt(fd.get(), name, sandbox.RootPath(), JoinRel(rel, name));
  });
  if (error != 0) return false;
  std::sort(subfolders.begin(), subfolders.end());
  return usable;
}

bool Under(const std::string& path, const std::string& folder) {
  return folder.empty() ||
         (path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/'));
}

}  // namespace

bool HostReadAhead::OnPath(const std::string& rel) {
  std::lock_guard lock(mutex_);
  return std::find(folders_.begin(), folders_.end(), rel) != folders_.end() ||
         std::find(listing_.begin(), listing_.end(), rel) != listing_.end();
}

void HostReadAhead::ListedOnPath(const std::string& rel, std::vector<std::string> subfolders) {
  if (threads_.empty()) return;
  {
    std::lock_guard lock(mutex_);
    std::erase(folders_, rel);
    // A worker listing it now lists it for nothing.
    if (std::find(listing_.begin(), listing_.end(), rel) != listing_.end()) voided_.push_back(rel);
    folders_.insert(folders_.begin(), std::make_move_iterator(subfolders.begin()),
                    std::make_move_iterator(subfolders.end()));
  }
  wake_.notify_one();
}

void HostReadAhead::ListFrom(std::vector<std::string> next) {
  if (threads_.empty() && (next.empty() || !Start())) return;
  {
    std::lock_guard lock(mutex_);
    ++way_;
    folders_.assign(std::make_move_iterator(next.begin()), std::make_move_iterator(next.end()));
    // What was listed stays while there is room: the walk may still come.
    offWayEntries_ = listedEntries_;
  }
  wake_.notify_one();
}

std::unique_ptr<HostReadAhead::RawListing> HostReadAhead::TakeListing(const std::string& rel,
                                                                      const struct stat& dirStat) {
  if (threads_.empty()) return nullptr;
  std::unique_ptr<RawListing> raw;
  {
    std::lock_guard lock(mutex_);
    const auto it = listed_.find(rel);
    if (it == listed_.end()) return nullptr;
    raw = Unlist(it);
  }
  wake_.notify_one();  // room for more
  // Only a folder unchanged since the listing began, and not changed within
  // the clock tick it began in, is known to hold what the listing found.
  const bool current = raw->dev == dirStat.st_dev && raw->ino == dirStat.st_ino &&
                       SameTime(raw->mtime, dirStat.st_mtim) && Before(raw->mtime, raw->started);
  return current ? std::move(raw) : nullptr;
}

void HostReadAhead::DropListings(const std::string& rel) {
  const size_t slash = rel.rfind('/');
  const std::string parent = slash == std::string::npos ? std::string{} : rel.substr(0, slash);
  std::lock_guard lock(mutex_);
  ++drops_;
  for (auto it = listed_.begin(); it != listed_.end();) {
    const auto here = it++;
    if (rel.empty() || here->first == parent || Under(here->first, rel)) Unlist(here);
  }
}

std::unique_ptr<HostReadAhead::RawListing> HostReadAhead::Unlist(
    std::unordered_map<std::string, std::unique_ptr<RawListing>>::iterator it) {
  std::unique_ptr<RawListing> raw = std::move(it->second);
  listed_.erase(it);
  listedEntries_ -= raw->entries.size();
  if (raw->way != way_) offWayEntries_ -= std::min(offWayEntries_, raw->entries.size());
  return raw;
}

void HostReadAhead::ListNext(std::unique_lock<std::mutex>& lock) {
  std::string rel = std::move(folders_.front());
  folders_.pop_front();
  if (listed_.count(rel)) return;
  const uint64_t way = way_;
  const uint64_t drops = drops_;
  // Room first: listings from before the walk left the way go, oldest first.
  while (listedEntries_ >= kMaxListedEntries && offWayEntries_ > 0 && !listedOrder_.empty()) {
    const auto it = listed_.find(listedOrder_.front());
    listedOrder_.pop_front();
    if (it != listed_.end() && it->second->way != way_) Unlist(it);
  }
  if (listedEntries_ >= kMaxListedEntries) {
    offWayEntries_ = 0;  // nothing left to make room: wait for the program
    folders_.push_front(std::move(rel));
    return;
  }
  listing_.push_back(rel);
  lock.unlock();
  auto raw = std::make_unique<RawListing>();
  std::vector<std::string> subfolders;
  const bool usable = ListFolder(sandbox_, rel, *raw, subfolders);
  lock.lock();
  listing_.erase(std::find(listing_.begin(), listing_.end(), rel));
  if (way != way_) return;  // the walk went elsewhere meanwhile
  if (const auto v = std::find(voided_.begin(), voided_.end(), rel); v != voided_.end()) {
    voided_.erase(v);
    return;  // the program listed it, and its folders, itself
  }
  folders_.insert(folders_.begin(), std::make_move_iterator(subfolders.begin()),
                  std::make_move_iterator(subfolders.end()));
  if (usable && drops == drops_) {
    listedEntries_ += raw->entries.size();
    raw->way = way;
    listedOrder_.push_back(rel);
    listed_[rel] = std::move(raw);
    // Names of listings taken since are let go once they are many.
    if (listedOrder_.size() > 4 * listed_.size() + 64) {
      std::erase_if(listedOrder_, [this](const std::string& r) { return !listed_.count(r); });
    }
  }
}

}  // namespace machine
