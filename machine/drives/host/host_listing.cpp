#include "machine/drives/host/host_listing.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <numeric>
#include <string_view>

#include "machine/core/host_calls.h"
#include "machine/drives/host/dos_attrib_xattr.h"
#include "machine/drives/host/dos_stamp.h"
#include "machine/drives/host/folder_names.h"
#include "machine/drives/host/short_names.h"

namespace machine {

namespace {

bool SameEntries(const std::vector<DirEntry>& a, const std::vector<DirEntry>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const DirEntry& x, const DirEntry& y) {
                      return x.name == y.name && x.attr == y.attr && x.time == y.time &&
                             x.date == y.date && x.size == y.size;
                    });
}

const std::pair<ino_t, uint8_t>* FindAttrib(const std::vector<std::pair<ino_t, uint8_t>>& attribs,
                                            ino_t ino) {
  for (const auto& a : attribs) {
    if (a.first == ino) return &a;
  }
  return nullptr;
}

// Calls `fn(slot, hostName, dosName)` for each name of a record's `names`
// (host name, NUL, DOS name or "" when it is the host name, NUL); false when
// the text is cut short.
template <typename Fn>
bool ForEachRecordName(const std::string& names, Fn fn) {
  for (size_t at = 0, i = 0; at < names.size(); ++i) {
    const size_t hostEnd = names.find('\0', at);
    const size_t dosEnd = hostEnd == std::string::npos ? hostEnd : names.find('\0', hostEnd + 1);
    if (dosEnd == std::string::npos) return false;
    const std::string_view host(names.data() + at, hostEnd - at);
    const std::string_view dos(names.data() + hostEnd + 1, dosEnd - hostEnd - 1);
    fn(i, host, dos.empty() ? host : dos);
    at = dosEnd + 1;
  }
  return true;
}

// Puts `found` in the order of `order` ((slot, index in found) pairs, sorted).
void Reorder(std::vector<HostEntry>& found, const std::vector<std::pair<size_t, size_t>>& order) {
  std::vector<HostEntry> sorted;
  sorted.reserve(found.size());
  for (const auto& o : order) sorted.push_back(std::move(found[o.second]));
  found = std::move(sorted);
}

}  // namespace

// getxattrat (Linux 6.13) spares the walk of the whole path that lgetxattr
// makes for each name; older kernels take the path.
std::optional<uint8_t> ReadDosAttribAt(int dirFd, const std::string& name, const std::string& root,
                                       const std::string& rel) {
#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
  static std::atomic<bool> haveAt{true};
  if (haveAt) {
    struct {
      uint64_t value;
      uint32_t size;
      uint32_t flags;
    } args{};
    char buffer[64];
    args.value = reinterpret_cast<uintptr_t>(buffer);
    args.size = sizeof buffer - 1;
    constexpr long kGetxattrat = 464;  // the same number on every architecture
    const long n =
        host_calls::Counted(::syscall(kGetxattrat, dirFd, name.c_str(), AT_SYMLINK_NOFOLLOW,
                                      "user.DOSATTRIB", &args, sizeof args));
    if (n > 0) return ParseDosAttrib(std::string(buffer, static_cast<size_t>(n)));
    // EPERM here is a syscall filter that does not know the call (a plain
    // file's user attributes answer ENODATA or the value): the path then.
    if (n == 0 || (errno != ENOSYS && errno != EPERM)) return std::nullopt;
    haveAt = false;
  }
#else
  (void)dirFd;
  (void)name;
#endif
  return ReadDosAttrib(JoinRel(root, rel));
}

bool OpenListedPlainFile(int dirFd, const char* name, UniqueFd& fd, struct stat& st) {
  // O_NONBLOCK: a pipe put in the file's place does not hang the open.
  UniqueFd opened(host_calls::Counted(
      ::openat(dirFd, name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)));
  if (!opened.valid()) return false;
  if (host_calls::Counted(::fstat(opened.get(), &st)) != 0 || !S_ISREG(st.st_mode)) return false;
  fd = std::move(opened);
  return true;
}

HostListings::HostListings(const HostSandbox& sandbox, size_t maxRecordBytes, size_t maxListings)
    : sandbox_(sandbox),
      maxRecordBytes_(maxRecordBytes),
      maxListings_(maxListings),
      uid_(::geteuid()) {
  groups_.push_back(::getegid());
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> extra(static_cast<size_t>(count));
    if (::getgroups(count, extra.data()) == count)
      groups_.insert(groups_.end(), extra.begin(), extra.end());
  }
}

bool HostListings::Writable(const struct stat& st) const {
  // Root may write any file, but a file its owner may not write is read-only
  // to DOS (the DOS read-only bit lives in the owner's write bit), whoever
  // owns it; no other bit says more for root.
  if (st.st_uid == uid_ || uid_ == 0) return (st.st_mode & S_IWUSR) != 0;
  if (std::find(groups_.begin(), groups_.end(), st.st_gid) != groups_.end()) {
    return (st.st_mode & S_IWGRP) != 0;
  }
  return (st.st_mode & S_IWOTH) != 0;
}

DirEntry HostListings::EntryOf(const std::string& rel, const struct stat& st) const {
  return EntryWith(st, ReadDosAttrib(JoinRel(sandbox_.RootPath(), rel)));
}

DirEntry HostListings::EntryWith(const struct stat& st, std::optional<uint8_t> kept) const {
  DirEntry e;
  // The files of a folder often share their second; the local time of one
  // second is worked out once.
  if (!lastStamp_ || lastStamp_->first != st.st_mtim.tv_sec) {
    lastStamp_.emplace(st.st_mtim.tv_sec, ToDosStamp(st.st_mtim.tv_sec));
  }
  const DosStamp stamp = lastStamp_->second;
  e.time = stamp.time;
  e.date = stamp.date;
  if (S_ISDIR(st.st_mode)) {
    e.attr = static_cast<uint8_t>(attr::kDirectory | (kept.value_or(0) & 0x27));
    return e;
  }
  // Without a stored byte a file counts as changed since its last backup.
  e.attr = static_cast<uint8_t>(kept ? (*kept & (attr::kHidden | attr::kSystem | attr::kArchive))
                                     : attr::kArchive);
  if (!Writable(st)) e.attr |= attr::kReadOnly;
  constexpr auto kMax = std::numeric_limits<uint32_t>::max();
  e.size = st.st_size > static_cast<off_t>(kMax) ? kMax : static_cast<uint32_t>(st.st_size);
  return e;
}

bool HostListings::ListEntry(const std::string& rel, int dirFd, HostEntry& out,
                             const Record* unchanged, Attribs& attribs) const {
  const std::string& name = out.hostName;
  struct stat st {};
  if (host_calls::Counted(::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW)) != 0) {
    if (problems_) problems_(JoinRel(rel, name), errno);
    return false;
  }
  out.rel = JoinRel(rel, name);
  if (S_ISLNK(st.st_mode)) {
    const auto target = sandbox_.LinkTarget(out.rel);
    if (!target || sandbox_.Stat(*target, st) != 0) return false;
    // A link to a folder of the drive is left out like one leading outside:
    // listed, it would be a second copy of that folder, walked and counted
    // twice (or without end, for a link up the tree).
    if (S_ISDIR(st.st_mode)) return false;
    out.isLink = true;
    out.rel = *target;
  }
  // Devices, pipes and sockets are left out: opening a pipe would hang the scan.
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return false;
  out.isDir = S_ISDIR(st.st_mode);
  out.dev = st.st_dev;
  out.ino = st.st_ino;
  const std::optional<uint8_t> kept =
      out.isLink ? AttribOf(st, unchanged,
                            [&] { return ReadDosAttrib(JoinRel(sandbox_.RootPath(), out.rel)); })
                 : AttribOf(st, unchanged, [&] {
                     return ReadDosAttribAt(dirFd, name, sandbox_.RootPath(), out.rel);
                   });
  if (kept) attribs.emplace_back(st.st_ino, *kept);
  out.entry = EntryWith(st, kept);
  if (out.isLink) out.entry.attr |= attr::kReadOnly;
  return true;
}

template <typename Read>
std::optional<uint8_t> HostListings::AttribOf(const struct stat& st, const Record* unchanged,
                                              Read&& read) const {
  if (unchanged && Before(st.st_ctim, unchanged->built)) {
    // Unchanged since the folder's last listing: the byte found then holds.
    const auto* a = FindAttrib(unchanged->attribs, st.st_ino);
    return a ? std::optional<uint8_t>(a->second) : std::nullopt;
  }
  return KeptAttrib(sandbox_, st.st_dev, std::forward<Read>(read));
}

int HostListings::ListOpened(const std::string& rel, int dirFd, HostEntry& out,
                             const Record* unchanged, Attribs& attribs,
                             HostReadAhead::Head& head) const {
  UniqueFd fd;
  struct stat st {};
  if (!OpenListedPlainFile(dirFd, out.hostName.c_str(), fd, st)) return -1;
  out.rel = JoinRel(rel, out.hostName);
  out.isDir = false;
  out.dev = st.st_dev;
  out.ino = st.st_ino;
  const std::optional<uint8_t> kept =
      AttribOf(st, unchanged, [&] { return ReadDosAttribFd(fd.get()); });
  if (kept) attribs.emplace_back(st.st_ino, *kept);
  out.entry = EntryWith(st, kept);
  return HostReadAhead::ReadHeadOf(fd.get(), st, head) ? 1 : 0;
}

int HostListings::Get(const std::string& rel, const HostDir*& out, bool revalidate,
                      bool trustedOnly) {
  if (!revalidate) {
    Cached* held = nullptr;
    if (lastHeld_.cached && lastHeld_.generation == generation_ && lastHeld_.rel == rel) {
      held = lastHeld_.cached;
    } else if (auto it = cache_.find(rel); it != cache_.end()) {
      held = &it->second;
      lastHeld_ = {held, generation_, rel};
    }
    if (held && held->dir.listing && !held->stale && (held->trusted || !trustedOnly)) {
      Touch(*held);
      out = &held->dir;
      return 0;
    }
  }
  struct stat st {};
  if (const int rc = sandbox_.Stat(rel, st); rc != 0) {
    Drop(rel);
    return -rc;
  }
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  Cached& cached = Hold(rel);
  const bool fresh = cached.dir.listing && !cached.stale && cached.trusted &&
                     SameTime(cached.mtime, st.st_mtim) && cached.dev == st.st_dev &&
                     cached.ino == st.st_ino;
  if (!fresh) {
    if (const int rc = Rebuild(rel, st, cached); rc != 0) {
      Drop(rel);
      return rc;
    }
  }
  Trim(cached);
  out = &cached.dir;
  return 0;
}

bool HostListings::NameFromRecord(const Record& record, std::vector<HostEntry>& found) {
  struct Named {
    std::string_view host;
    std::string_view dos;
  };
  std::vector<Named> bySlot;
  bySlot.reserve(found.size());
  const bool whole = ForEachRecordName(
      record.names, [&bySlot](size_t, std::string_view host, std::string_view dos) {
        bySlot.push_back(Named{host, dos});
      });
  if (!whole) return false;
  const auto hostOf = [&bySlot](uint32_t slot) { return bySlot[slot].host; };
  NameIndex byHost;
  byHost.Reset(bySlot.size());
  for (size_t slot = 0; slot < bySlot.size(); ++slot) {
    byHost.Insert(static_cast<uint32_t>(slot), hostOf);
  }
  std::vector<std::pair<size_t, size_t>> order;  // (slot, index in found)
  order.reserve(found.size());
  for (size_t i = 0; i < found.size(); ++i) {
    const uint32_t slot = byHost.Find(found[i].hostName, hostOf);
    if (slot == NameIndex::kNone) return false;
    order.emplace_back(slot, i);
  }
  for (const auto& [slot, i] : order) {
    found[i].dosName.assign(bySlot[slot].dos);
    found[i].entry.name = found[i].dosName;
  }
  std::sort(order.begin(), order.end());
  Reorder(found, order);
  return true;
}

int HostListings::Rebuild(const std::string& rel, const struct stat& dirStat, Cached& cached) {
  ++generation_;
  struct timespec started {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &started);

  // A folder the workers listed ahead needs no call to the host here.
  std::unique_ptr<HostReadAhead::RawListing> ahead;
  if (ahead_) ahead = ahead_->TakeListing(rel, dirStat);
  const bool wasHeld = cached.dir.listing != nullptr;
  const Record* past = cached.dir.listing ? nullptr : cached.record.get();
  const Record* unchanged = past && past->trusted && SameTime(past->mtime, dirStat.st_mtim) &&
                                    past->dev == dirStat.st_dev && past->ino == dirStat.st_ino
                                ? past
                                : nullptr;
  std::vector<HostEntry> found;
  Attribs attribs;
  if (ahead) {
    started = ahead->started;
    FromAhead(rel, *ahead, found, attribs);
  } else if (const int rc = ListHere(rel, unchanged, !wasHeld, found, attribs); rc != 0) {
    return rc;
  }
  NameAndOrder(cached, past, found);
  cached.pins.clear();
  cached.record.reset();
  Install(rel, dirStat, started, std::move(found), std::move(attribs), cached);
  // A folder listed anew, not again, is where the walk is now.
  if (ahead_ && ahead_->HasWorkers() && !ahead && !wasHeld) TellWalk(rel, cached.dir);
  return 0;
}

void HostListings::FromAhead(const std::string& rel, HostReadAhead::RawListing& ahead,
                             std::vector<HostEntry>& found, Attribs& attribs) const {
  found.reserve(ahead.entries.size());
  // The first bytes read with the listing go to the read-ahead, whose
  // program-side index the drive's opens look in. They are in the order of
  // the entries they were read for.
  std::vector<HostReadAhead::Job> jobs;
  jobs.reserve(ahead.heads.size());
  for (HostReadAhead::RawEntry& r : ahead.entries) {
    HostEntry& e = found.emplace_back();
    e.hostName = std::move(r.name);
    e.rel = JoinRel(rel, e.hostName);
    e.isDir = S_ISDIR(r.mode);
    e.dev = r.dev;
    e.ino = r.ino;
    struct stat st {};
    st.st_mode = r.mode;
    st.st_uid = r.uid;
    st.st_gid = r.gid;
    st.st_size = r.size;
    st.st_mtim = r.mtime;
    if (r.kept) attribs.emplace_back(r.ino, *r.kept);
    e.entry = EntryWith(st, r.kept);
    if (r.hasHead) jobs.push_back(HostReadAhead::Job{e.rel, r.dev, r.ino});
  }
  ahead_->HoldRead(std::move(jobs), std::move(ahead.heads));
}

const HostDir* HostListings::NextReadInWalk(const std::string& rel) const {
  const auto heldDir = [this](const std::string& folder) -> const HostDir* {
    const auto it = cache_.find(folder);
    return it != cache_.end() && it->second.dir.listing && !it->second.stale ? &it->second.dir
                                                                             : nullptr;
  };
  const auto firstFolder = [](const HostDir& dir, auto from) -> const HostEntry* {
    for (; from != dir.entries.end(); ++from) {
      if (from->isDir && !from->isLink) return &*from;
    }
    return nullptr;
  };
  if (rel.empty()) return nullptr;
  const size_t slash = rel.rfind('/');
  const std::string parent = slash == std::string::npos ? std::string{} : rel.substr(0, slash);
  const HostDir* up = heldDir(parent);
  if (!up) return nullptr;
  auto at = std::find_if(up->entries.begin(), up->entries.end(),
                         [&](const HostEntry& e) { return e.rel == rel; });
  if (at == up->entries.end()) return nullptr;
  const HostEntry* next = firstFolder(*up, ++at);
  if (!next) return parent.empty() ? nullptr : up;
  for (const HostDir* dir = heldDir(next->rel); dir; dir = heldDir(next->rel)) {
    next = firstFolder(*dir, dir->entries.begin());
    if (!next) return dir;
  }
  return nullptr;
}

void HostListings::TellWalk(const std::string& rel, const HostDir& dir) {
  std::vector<std::string> next;
  for (const HostEntry& e : dir.entries) {
    if (e.isDir && !e.isLink) next.push_back(e.rel);
  }
  if (ahead_->OnPath(rel)) {
    ahead_->ListedOnPath(rel, std::move(next));
    return;
  }
  // Off the way guessed: after this folder's own, the walk lists the folders
  // after it in its parent, then those after the parent in the grandparent...
  for (std::string folder = rel; !folder.empty();) {
    const size_t slash = folder.rfind('/');
    std::string parent = slash == std::string::npos ? std::string{} : folder.substr(0, slash);
    if (const auto it = cache_.find(parent); it != cache_.end() && it->second.dir.listing) {
      const auto& entries = it->second.dir.entries;
      auto at = std::find_if(entries.begin(), entries.end(),
                             [&](const HostEntry& e) { return e.rel == folder; });
      if (at != entries.end()) {
        for (++at; at != entries.end(); ++at) {
          if (at->isDir && !at->isLink) next.push_back(at->rel);
        }
      }
    }
    folder = std::move(parent);
  }
  ahead_->ListFrom(std::move(next));
}

int HostListings::ListHere(const std::string& rel, const Record* unchanged, bool firstBytes,
                           std::vector<HostEntry>& found, Attribs& attribs) {
  const int raw = sandbox_.Open(rel, O_RDONLY | O_DIRECTORY);
  if (raw < 0) {
    if (problems_) problems_(rel, -raw);
    return -raw;
  }
  UniqueFd fd(raw);
  // A folder listed before holds as many names as its record, give or take.
  if (unchanged)
    found.reserve(std::count(unchanged->names.begin(), unchanged->names.end(), '\0') / 2);
  // A program that reads the files it lists gets their first bytes with the
  // listing (at most as many as the read-ahead holds): one open of each file
  // instead of a look now and an open later. Not when a held listing is made
  // again after a change (a rename in remove mode, say): its files have
  // mostly been read already.
  const bool withHeads = firstBytes && ahead_ && ahead_->ReadsFiles();
  std::vector<HostReadAhead::Job> jobs;
  std::vector<HostReadAhead::Head> heads;
  const int error = ForEachFolderName(fd.get(), [&](const char* name, unsigned char type) {
    HostEntry& entry = found.emplace_back();
    entry.hostName = name;
    if (withHeads && type == DT_REG && heads.size() < HostReadAhead::kMaxHeads) {
      HostReadAhead::Head& head = heads.emplace_back();
      const int listed = ListOpened(rel, fd.get(), entry, unchanged, attribs, head);
      if (listed > 0) {
        jobs.push_back(HostReadAhead::Job{entry.rel, entry.dev, entry.ino});
        return;
      }
      heads.pop_back();
      if (listed == 0) return;
    }
    if (!ListEntry(rel, fd.get(), entry, unchanged, attribs)) found.pop_back();
  });
  if (error != 0) {
    if (problems_) problems_(rel, error);
    return error;
  }
  if (!jobs.empty()) ahead_->HoldRead(std::move(jobs), std::move(heads));
  return 0;
}

void HostListings::NameAndOrder(Cached& cached, const Record* past,
                                std::vector<HostEntry>& found) const {
  // A folder let go whose record names every file it holds now lists in the
  // record's order with the record's names, as the full assignment below
  // would give when every name is pinned.
  const bool named =
      !cached.dir.listing && past && cached.pins.empty() && NameFromRecord(*past, found);
  if (!named) {
    // Names handed out before stay with their files, and so do search slots:
    // a search in progress sees neither renames nor new files reshuffle it.
    short_names::Pins pins;
    std::unordered_map<std::string, size_t> slot;
    if (cached.dir.listing) {
      for (size_t i = 0; i < cached.dir.entries.size(); ++i) {
        const HostEntry& old = cached.dir.entries[i];
        pins[old.hostName] = old.dosName;
        slot[old.hostName] = i;
      }
    } else if (past) {
      // A folder let go before: its record tells the same.
      ForEachRecordName(past->names, [&](size_t i, std::string_view host, std::string_view dos) {
        std::string key(host);
        slot[key] = i;
        pins[std::move(key)] = dos;
      });
    }
    for (const auto& [host, pin] : cached.pins) {
      pins[host] = pin.first;
      if (auto it = slot.find(pin.second); it != slot.end()) slot[host] = it->second;
    }

    std::vector<std::string_view> hostNames;
    hostNames.reserve(found.size());
    for (const HostEntry& e : found) hostNames.push_back(e.hostName);
    std::vector<size_t> byteOrder;
    std::vector<std::string> dosNames = short_names::AssignDosNames(hostNames, pins, &byteOrder);
    for (size_t i = 0; i < found.size(); ++i) {
      found[i].entry.name = dosNames[i];
      found[i].dosName = std::move(dosNames[i]);
    }
    // Every name new (a folder listed the first time): byte order is the
    // search order, as the sort below would give.
    constexpr size_t kNew = std::numeric_limits<size_t>::max();
    std::vector<std::pair<size_t, size_t>> order;  // (slot, index in found)
    order.reserve(found.size());
    if (slot.empty()) {
      for (size_t i : byteOrder) order.emplace_back(kNew, i);
    } else {
      for (size_t i = 0; i < found.size(); ++i) {
        const auto it = slot.find(found[i].hostName);
        order.emplace_back(it == slot.end() ? kNew : it->second, i);
      }
      std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first
                                  : found[a.second].hostName < found[b.second].hostName;
      });
    }
    Reorder(found, order);
  }
}

void HostListings::Install(const std::string& rel, const struct stat& dirStat,
                           const struct timespec& started, std::vector<HostEntry> found,
                           Attribs attribs, Cached& cached) {
  auto listing = std::make_shared<DirListing>();
  listing->entries.reserve(found.size() + 2);
  if (!rel.empty()) {
    // "." and ".." show the folder's stamp and nothing of its attributes.
    DirEntry dot = EntryWith(dirStat, std::nullopt);
    dot.attr = attr::kDirectory;
    dot.name = ".";
    listing->entries.push_back(dot);
    dot.name = "..";
    listing->entries.push_back(dot);
  }
  HostDir fresh;
  fresh.byDosName.Reset(found.size());
  const auto dosNameOf = [&found](uint32_t i) -> std::string_view { return found[i].dosName; };
  for (size_t i = 0; i < found.size(); ++i) {
    fresh.byDosName.Insert(static_cast<uint32_t>(i), dosNameOf);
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
  heldEntries_ = heldEntries_ - cached.dir.entries.size() + fresh.entries.size();
  cached.dir = std::move(fresh);
  cached.attribs = std::move(attribs);
  cached.built = started;
  cached.mtime = dirStat.st_mtim;
  cached.dev = dirStat.st_dev;
  cached.ino = dirStat.st_ino;
  cached.stale = false;
  // A change within the clock tick of the build would leave the mtime as it
  // is; such a listing is built again next time instead of trusted.
  cached.trusted = Before(dirStat.st_mtim, started);
}

}  // namespace machine
