/*
 * Turns host directories into DOS listings and caches them by link-free path. Get compares one
 * stat of the directory with the cached copy and calls Rebuild when they differ; Rebuild reads the
 * directory, has ListEntry and EntryOf make the DOS entries, and carries short names and search
 * order over from the previous listing. Invalidate and Pin only mark a listing stale, because the
 * next Rebuild still draws names and slots from the old entries, whereas Forget throws them away.
 * A Pin has to come before the Get that should honour it.
 */
#include "machine/drives/host_listing.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <numeric>

#include "machine/drives/dos_attrib_xattr.h"
#include "machine/drives/dos_stamp.h"
#include "machine/drives/short_names.h"

namespace machine {

namespace {

bool SameEntries(const std::vector<DirEntry>& a, const std::vector<DirEntry>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const DirEntry& x, const DirEntry& y) {
                      return x.name == y.name && x.attr == y.attr && x.time == y.time &&
                             x.date == y.date && x.size == y.size;
                    });
}

bool Before(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

HostListings::HostListings(const HostSandbox& sandbox) : sandbox_(sandbox), uid_(::geteuid()) {
  // getgroups need not include the effective group, so it is added on its own; if the calls below
  // fail, it remains the only group.
  groups_.push_back(::getegid());
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> extra(static_cast<size_t>(count));
    if (::getgroups(count, extra.data()) == count)
      groups_.insert(groups_.end(), extra.begin(), extra.end());
  }
}

bool HostListings::Writable(const struct stat& st) const {
  // The first class that matches decides alone, as in the kernel's own check: a file of mode 0466
  // owned by this user is not writable, although group and others may write it.
  if (st.st_uid == uid_) return (st.st_mode & S_IWUSR) != 0;
  if (std::find(groups_.begin(), groups_.end(), st.st_gid) != groups_.end()) {
    return (st.st_mode & S_IWGRP) != 0;
  }
  return (st.st_mode & S_IWOTH) != 0;
}

DirEntry HostListings::EntryOf(const std::string& rel, const struct stat& st) const {
  DirEntry e;
  const DosStamp stamp = ToDosStamp(st.st_mtim.tv_sec);
  e.time = stamp.time;
  e.date = stamp.date;
  const std::optional<uint8_t> kept = ReadDosAttrib(JoinRel(sandbox_.RootPath(), rel));
  if (S_ISDIR(st.st_mode)) {
    // A folder keeps only the stored bits under 0x27 and returns before the permission test, so
    // host permissions never make it read-only. Its size stays at the default.
    e.attr = static_cast<uint8_t>(attr::kDirectory | (kept.value_or(0) & 0x27));
    return e;
  }
  // Without a stored byte a file counts as changed since its last backup.
  e.attr = static_cast<uint8_t>(kept ? (*kept & (attr::kHidden | attr::kSystem | attr::kArchive))
                                     : attr::kArchive);
  // For a file this is the sole source of the read-only bit, since the mask above drops the one in
  // the stored byte.
  if (!Writable(st)) e.attr |= attr::kReadOnly;
  constexpr auto kMax = std::numeric_limits<uint32_t>::max();
  // Sizes beyond 32 bits are clamped rather than wrapped: a 5 GiB file shows 4,294,967,295 bytes,
  // not 1 GiB.
  e.size = st.st_size > static_cast<off_t>(kMax) ? kMax : static_cast<uint32_t>(st.st_size);
  return e;
}

// False means the name is left out of the listing, which also covers a file deleted between
// readdir and this stat. `out` may then be partly filled and must be discarded.
bool HostListings::ListEntry(const std::string& rel, int dirFd, const std::string& name,
                             HostEntry& out) const {
  struct stat st {};
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  out.hostName = name;
  out.rel = JoinRel(rel, name);
  if (S_ISLNK(st.st_mode)) {
    const auto target = sandbox_.LinkTarget(out.rel);
    if (!target || sandbox_.Stat(*target, st) != 0) return false;
    out.isLink = true;
    // From here `st` and `rel` describe the target, so size, time, device and inode are the
    // target's, while hostName stays the link's own name.
    out.rel = *target;
  }
  // Devices, pipes and sockets are left out: opening a pipe would hang the scan.
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return false;
  out.isDir = S_ISDIR(st.st_mode);
  out.dev = st.st_dev;
  out.ino = st.st_ino;
  out.entry = EntryOf(out.rel, st);
  if (out.isLink) out.entry.attr |= attr::kReadOnly;
  return true;
}

int HostListings::Get(const std::string& rel, const HostDir*& out, bool revalidate) {
  if (!revalidate) {
    // An entry can exist without a listing, because Pin creates one for a directory not read yet;
    // hence the test of the pointer.
    if (auto it = cache_.find(rel);
        it != cache_.end() && it->second.dir.listing && !it->second.stale) {
      out = &it->second.dir;
      return 0;
    }
  }
  struct stat st {};
  if (const int rc = sandbox_.Stat(rel, st); rc != 0) {
    cache_.erase(rel);
    return -rc;
  }
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  // The reference survives insertions of other directories, as unordered_map never moves its
  // elements; only erasing this key ends it.
  Cached& cached = cache_[rel];
  const bool fresh = cached.dir.listing && !cached.stale && cached.trusted &&
                     SameTime(cached.mtime, st.st_mtim) && cached.dev == st.st_dev &&
                     cached.ino == st.st_ino;
  if (!fresh) {
    if (const int rc = Rebuild(rel, st, cached); rc != 0) {
      cache_.erase(rel);
      return rc;
    }
  }
  out = &cached.dir;
  return 0;
}

int HostListings::Rebuild(const std::string& rel, const struct stat& dirStat, Cached& cached) {
  // Taken before the directory is read, so a later change gets an mtime no older than this. With a
  // directory mtime of 10.000 and a start of 10.004 the next change must show; with both at 10.000
  // it might not.
  struct timespec started {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &started);

  const int fd = sandbox_.Open(rel, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return -fd;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    // Saved first because close may overwrite errno. Once fdopendir succeeds the stream owns the
    // descriptor and closedir releases it.
    const int err = errno;
    ::close(fd);
    return err;
  }
  std::vector<HostEntry> found;
  while (const dirent* d = ::readdir(dir)) {
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    HostEntry entry;
    if (ListEntry(rel, ::dirfd(dir), name, entry)) found.push_back(std::move(entry));
  }
  ::closedir(dir);

  // Names handed out before stay with their files, and so do search slots:
  // a search in progress sees neither renames nor new files reshuffle it.
  short_names::Pins pins;
  std::unordered_map<std::string, size_t> slot;
  for (size_t i = 0; i < cached.dir.entries.size(); ++i) {
    const HostEntry& old = cached.dir.entries[i];
    pins[old.hostName] = old.dosName;
    slot[old.hostName] = i;
  }
  // Pins override what the old listing gave. If A, B, C held slots 0, 1, 2 and B became D, D gets
  // slot 1 and the order is A, D, C.
  for (const auto& [host, pin] : cached.pins) {
    pins[host] = pin.first;
    if (auto it = slot.find(pin.second); it != slot.end()) slot[host] = it->second;
  }
  cached.pins.clear();

  std::vector<std::string> hostNames;
  hostNames.reserve(found.size());
  for (const HostEntry& e : found) hostNames.push_back(e.hostName);
  const std::vector<std::string> dosNames = short_names::AssignDosNames(hostNames, pins);
  for (size_t i = 0; i < found.size(); ++i) {
    found[i].dosName = dosNames[i];
    found[i].entry.name = dosNames[i];
  }
  // Names without a slot sort behind all that have one, and by host name among themselves, so
  // readdir's order has no influence.
  constexpr size_t kNew = std::numeric_limits<size_t>::max();
  auto slotOf = [&](const HostEntry& e) {
    const auto it = slot.find(e.hostName);
    return it == slot.end() ? kNew : it->second;
  };
  std::sort(found.begin(), found.end(), [&](const HostEntry& a, const HostEntry& b) {
    const size_t sa = slotOf(a), sb = slotOf(b);
    return sa != sb ? sa < sb : a.hostName < b.hostName;
  });

  auto listing = std::make_shared<DirListing>();
  if (!rel.empty()) {
    DirEntry dot = EntryOf(rel, dirStat);
    dot.attr = attr::kDirectory;
    dot.name = ".";
    listing->entries.push_back(dot);
    dot.name = "..";
    listing->entries.push_back(dot);
  }
  HostDir fresh;
  fresh.byDosName.reserve(found.size());
  for (size_t i = 0; i < found.size(); ++i) {
    // These indexes count from the first real entry; in a folder below the root the same file sits
    // two places later in the listing, after "." and "..".
    fresh.byDosName.emplace(found[i].dosName, i);
    listing->entries.push_back(found[i].entry);
  }
  fresh.entries = std::move(found);
  // An unchanged directory keeps its snapshot, so searches in progress go on.
  if (cached.dir.listing && SameEntries(cached.dir.listing->entries, listing->entries)) {
    fresh.listing = cached.dir.listing;
  } else {
    listing->stamp = nextStamp_++;
    fresh.listing = std::move(listing);
  }
  cached.dir = std::move(fresh);
  cached.mtime = dirStat.st_mtim;
  cached.dev = dirStat.st_dev;
  cached.ino = dirStat.st_ino;
  cached.stale = false;
  // A change within the clock tick of the build would leave the mtime as it
  // is; such a listing is built again next time instead of trusted.
  cached.trusted = Before(dirStat.st_mtim, started);
  return 0;
}

void HostListings::Invalidate(const std::string& rel) {
  if (auto it = cache_.find(rel); it != cache_.end()) it->second.stale = true;
}

void HostListings::Forget(const std::string& rel) {
  // The slash keeps siblings apart: forgetting "games" drops "games/doom" but not "games2".
  const std::string prefix = rel + "/";
  for (auto it = cache_.begin(); it != cache_.end();) {
    if (it->first == rel || it->first.compare(0, prefix.size(), prefix) == 0) {
      it = cache_.erase(it);
    } else {
      ++it;
    }
  }
}

void HostListings::Pin(const std::string& rel, const std::string& hostName,
                       const std::string& dosName, const std::string& slotOf) {
  Cached& cached = cache_[rel];
  cached.pins[hostName] = {dosName, slotOf};
  cached.stale = true;
}

}  // namespace machine
