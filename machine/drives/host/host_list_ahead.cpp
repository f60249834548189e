// The read-ahead's folder listings: workers list the folders the walk goes
// to next, in the walk's order, with the first bytes of their plain files
// once the program reads files, and the program's listing takes what they
// found instead of asking the host for each name itself.
#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "machine/core/host_calls.h"
#include "machine/drives/host/dos_attrib_xattr.h"
#include "machine/drives/host/folder_names.h"
#include "machine/drives/host/host_listing.h"
#include "machine/drives/host/host_read_ahead.h"

namespace machine {

namespace {

// An entry of `out` for `name`, as its stat shows it.
HostReadAhead::RawEntry& AddEntry(HostReadAhead::RawListing& out, const char* name,
                                  const struct stat& st) {
  HostReadAhead::RawEntry& e = out.entries.emplace_back();
  e.name = name;
  e.mode = st.st_mode;
  e.uid = st.st_uid;
  e.gid = st.st_gid;
  e.dev = st.st_dev;
  e.ino = st.st_ino;
  e.size = st.st_size;
  e.mtime = st.st_mtim;
  return e;
}

// A plain file named in the folder open as `dirFd`, opened first: the one
// fstat then gives its entry and shows that the bytes read are that file's.
// The name is one component from the listing and the open follows no link,
// so it stays inside the folder the sandbox opened. False when the name is
// not a plain file now, or cannot be opened; the caller then looks as usual.
// The attribute byte of an entry whose stat is `st`: from `known` when the
// entry is unchanged since (its ctime before the listing that found it),
// else by `read`.
template <typename Read>
std::optional<uint8_t> AttribOf(const HostSandbox& sandbox,
                                const HostReadAhead::KnownAttribs* known, const struct stat& st,
                                Read&& read) {
  if (known && Before(st.st_ctim, known->built)) {
    for (const auto& [ino, byte] : known->attribs) {
      if (ino == st.st_ino) return byte;
    }
    return std::nullopt;
  }
  return KeptAttrib(sandbox, st.st_dev, std::forward<Read>(read));
}

bool ListPlainFile(const HostSandbox& sandbox, const HostReadAhead::KnownAttribs* known, int dirFd,
                   const char* name, HostReadAhead::RawListing& out) {
  UniqueFd fd;
  struct stat st {};
  if (!OpenListedPlainFile(dirFd, name, fd, st)) return false;
  HostReadAhead::RawEntry& e = AddEntry(out, name, st);
  e.kept = AttribOf(sandbox, known, st, [&] { return ReadDosAttribFd(fd.get()); });
  HostReadAhead::Head& head = out.heads.emplace_back();
  e.hasHead = HostReadAhead::ReadHeadOf(fd.get(), st, head);
  if (!e.hasHead) out.heads.pop_back();
  return true;
}

// Lists `rel` as the program's own listing would, with the first bytes of
// its plain files when `withHeads`. False when the folder cannot be read, or
// holds a symbolic link (whose target only the program follows).
// `subfolders` gets the folders found, in host name order.
bool ListFolder(const HostSandbox& sandbox, const std::string& rel, bool withHeads,
                const HostReadAhead::KnownAttribs* known, HostReadAhead::RawListing& out,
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
  // What an earlier listing found holds only for the same folder, unchanged.
  if (known && (known->dev != dir.st_dev || known->ino != dir.st_ino ||
                !SameTime(known->mtime, dir.st_mtim))) {
    known = nullptr;
  }
  bool usable = true;
  std::vector<std::pair<std::string, unsigned char>> names;
  const int error = ForEachFolderName(
      fd.get(), [&](const char* name, unsigned char type) { names.emplace_back(name, type); });
  if (error != 0) return false;
  for (const auto& [hostName, type] : names) {
    const char* name = hostName.c_str();
    // The first bytes of at most as many files as the read-ahead holds: a
    // folder of more has the rest read when the program comes to them.
    if (withHeads && usable && type == DT_REG && out.heads.size() < HostReadAhead::kMaxHeads &&
        ListPlainFile(sandbox, known, fd.get(), name, out)) {
      continue;
    }
    struct stat st {};
    if (host_calls::Counted(::fstatat(fd.get(), name, &st, AT_SYMLINK_NOFOLLOW)) != 0) {
      usable = false;
      continue;
    }
    if (S_ISLNK(st.st_mode)) usable = false;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
    if (S_ISDIR(st.st_mode)) subfolders.push_back(JoinRel(rel, name));
    if (!usable) continue;
    AddEntry(out, name, st).kept = AttribOf(sandbox, known, st, [&] {
      return ReadDosAttribAt(fd.get(), name, sandbox.RootPath(), JoinRel(rel, name));
    });
  }
  std::sort(subfolders.begin(), subfolders.end());
  return usable;
}

bool Under(const std::string& path, const std::string& folder) {
  return folder.empty() ||
         (path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/'));
}

// Whether `raw` shows the file `dev`/`ino`, under any name: a second link to
// a file changed elsewhere.
bool Shows(const HostReadAhead::RawListing& raw, dev_t dev, ino_t ino) {
  return std::any_of(raw.entries.begin(), raw.entries.end(), [&](const HostReadAhead::RawEntry& e) {
    return e.ino == ino && e.dev == dev;
  });
}

}  // namespace

std::list<HostReadAhead::Pending>::iterator HostReadAhead::FindPending(const std::string& rel) {
  return std::find_if(folders_.begin(), folders_.end(),
                      [&rel](const Pending& p) { return p.rel == rel; });
}

void HostReadAhead::QueueBefore(std::list<Pending>::iterator at, std::vector<std::string> rels) {
  for (std::string& rel : rels) folders_.insert(at, Pending{std::move(rel)});
  waiting_ += rels.size();
}

bool HostReadAhead::OnPath(const std::string& rel) {
  std::lock_guard lock(mutex_);
  return FindPending(rel) != folders_.end();
}

void HostReadAhead::ListedOnPath(const std::string& rel, std::vector<std::string> subfolders) {
  if (threads_.empty()) return;
  {
    std::lock_guard lock(mutex_);
    auto at = FindPending(rel);
    if (at == folders_.end()) {
      QueueBefore(folders_.begin(), std::move(subfolders));
    } else if (at->listing) {
      // A worker listing it now lists it for nothing; it takes the place
      // away when it ends.
      voided_.push_back(rel);
      QueueBefore(at, std::move(subfolders));
    } else {
      QueueBefore(at, std::move(subfolders));
      folders_.erase(at);
      --waiting_;
    }
  }
  wake_.notify_one();
}

void HostReadAhead::ListFrom(std::vector<std::string> next) {
  if (threads_.empty() && (next.empty() || !Start())) return;
  {
    std::lock_guard lock(mutex_);
    ++way_;
    folders_.clear();
    waiting_ = 0;
    // The listings under way are thrown away when they end (their way is
    // gone), voided or not.
    voided_.clear();
    QueueBefore(folders_.end(), std::move(next));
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
    std::unique_lock lock(mutex_);
    // A worker listing it now is done sooner than a listing begun here.
    while (std::find(listing_.begin(), listing_.end(), rel) != listing_.end())
      listedWake_.wait(lock);
    const auto it = listed_.find(rel);
    if (it == listed_.end()) {
      if (listedEntries_ < maxListedEntries_) return nullptr;
      // Listings the walk never took (of folders it could not go into, say)
      // fill the bound, and the walk has gone past them: the oldest go, and
      // the workers list ahead again.
      while (listedEntries_ > maxListedEntries_ / 2 && !listedOrder_.empty()) {
        const auto oldest = listed_.find(listedOrder_.front());
        listedOrder_.pop_front();
        if (oldest != listed_.end()) Unlist(oldest);
      }
    } else {
      raw = Unlist(it);
    }
  }
  wake_.notify_one();  // room for more
  if (!raw) return nullptr;
  // Only a folder unchanged since the listing began, and not changed within
  // the clock tick it began in, is known to hold what the listing found.
  const bool current = raw->dev == dirStat.st_dev && raw->ino == dirStat.st_ino &&
                       SameTime(raw->mtime, dirStat.st_mtim) && Before(raw->mtime, raw->started);
  return current ? std::move(raw) : nullptr;
}

bool HostReadAhead::ChangedSince(const std::string& folder, const RawListing& raw,
                                 uint64_t drops) const {
  if (drops == drops_) return false;
  // Changes older than the log are not known: they may have touched it.
  if (dropLog_.empty() || dropLog_.front().seq > drops + 1) return true;
  for (const Dropped& d : dropLog_) {
    if (d.seq <= drops) continue;
    const size_t slash = d.rel.rfind('/');
    const std::string_view parent =
        slash == std::string::npos ? std::string_view{} : std::string_view(d.rel).substr(0, slash);
    if (d.rel.empty() || parent == folder || Under(folder, d.rel)) return true;
    if (d.ino != 0 && Shows(raw, d.dev, d.ino)) return true;
  }
  return false;
}

void HostReadAhead::DropListings(const std::string& rel, dev_t dev, ino_t ino) {
  const size_t slash = rel.rfind('/');
  const std::string parent = slash == std::string::npos ? std::string{} : rel.substr(0, slash);
  std::lock_guard lock(mutex_);
  ++drops_;
  dropLog_.push_back(Dropped{drops_, rel, dev, ino});
  if (dropLog_.size() > kDropsLogged) dropLog_.pop_front();
  for (auto it = listed_.begin(); it != listed_.end();) {
    const auto here = it++;
    if (rel.empty() || here->first == parent || Under(here->first, rel) ||
        (ino != 0 && Shows(*here->second, dev, ino))) {
      Unlist(here);
    }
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
  auto at =
      std::find_if(folders_.begin(), folders_.end(), [](const Pending& p) { return !p.listing; });
  if (at == folders_.end()) return;
  const std::string rel = at->rel;
  if (listed_.count(rel)) {
    folders_.erase(at);
    --waiting_;
    return;
  }
  const uint64_t way = way_;
  const uint64_t drops = drops_;
  // Room first: listings from before the walk left the way go, oldest first.
  while (listedEntries_ >= maxListedEntries_ && offWayEntries_ > 0 && !listedOrder_.empty()) {
    const auto it = listed_.find(listedOrder_.front());
    listedOrder_.pop_front();
    if (it != listed_.end() && it->second->way != way_) Unlist(it);
  }
  if (listedEntries_ >= maxListedEntries_) {
    offWayEntries_ = 0;  // nothing left to make room: wait for the program
    return;
  }
  at->listing = true;
  --waiting_;
  listing_.push_back(rel);
  std::shared_ptr<const KnownAttribs> known;
  if (const auto k = known_.find(rel); k != known_.end()) known = k->second;
  lock.unlock();
  auto raw = std::make_unique<RawListing>();
  std::vector<std::string> subfolders;
  const bool usable = ListFolder(sandbox_, rel, ReadsFiles(), known.get(), *raw, subfolders);
  // A listing of a folder unchanged since before it began tells the bytes
  // of every entry it shows.
  std::shared_ptr<const KnownAttribs> found;
  if (usable && !known && Before(raw->mtime, raw->started)) {
    auto made = std::make_shared<KnownAttribs>();
    made->dev = raw->dev;
    made->ino = raw->ino;
    made->mtime = raw->mtime;
    made->built = raw->started;
    for (const RawEntry& e : raw->entries) {
      if (e.kept) made->attribs.emplace_back(e.ino, *e.kept);
    }
    found = std::move(made);
  }
  lock.lock();
  if (found && known_.size() < kMostKnown &&
      knownBytes_ + found->attribs.size() <= kMostKnownBytes) {
    knownBytes_ += found->attribs.size();
    known_.emplace(rel, std::move(found));
  }
  listing_.erase(std::find(listing_.begin(), listing_.end(), rel));
  listedWake_.notify_all();
  if (way != way_) return;  // the walk went elsewhere meanwhile: `at` is gone
  if (const auto v = std::find(voided_.begin(), voided_.end(), rel); v != voided_.end()) {
    voided_.erase(v);
    folders_.erase(at);
    return;  // the program listed it, and its folders, itself
  }
  QueueBefore(at, std::move(subfolders));
  folders_.erase(at);
  if (usable && !ChangedSince(rel, *raw, drops)) {
    // A second place of the folder in the queue (the program queued its
    // folders as a worker ended it) was listed at the same time: one stays.
    if (const auto twin = listed_.find(rel); twin != listed_.end()) Unlist(twin);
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
