#include "machine/drives/host/host_drive.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

#include "machine/core/host_calls.h"
#include "machine/dos/disk_space.h"
#include "machine/drives/host/dos_attrib_xattr.h"
#include "machine/drives/host/host_file.h"
#include "machine/drives/host/host_resolve.h"
#include "machine/drives/host/short_names.h"

namespace machine {

namespace {

using namespace dos_error;

static_assert(HostDriveBounds{}.heldListings == HostListings::kMaxListings &&
              HostDriveBounds{}.listedAheadEntries == HostReadAhead::kMaxListedEntries);

std::string BaseOf(const std::string& dosName) {
  return dosName.substr(0, dosName.find('.'));
}
std::string ExtOf(const std::string& dosName) {
  const size_t dot = dosName.find('.');
  return dot == std::string::npos ? std::string{} : dosName.substr(dot + 1);
}

class HostDrive final : public Drive {
 public:
  HostDrive(const std::string& hostPath, const HostDriveOptions& options)
      : core_(std::make_shared<HostDriveCore>(hostPath, options.bounds.heldListings)),
        options_(options) {
    core_->readOnly = options.readOnly;
    if (options_.problems) {
      core_->tell = [problems = options_.problems, root = core_->sandbox.RootPath()](
                        const std::string& rel, const std::string& what) {
        problems(rel.empty() ? root : JoinRel(root, rel), what);
      };
      core_->listings.SetProblemSink(
          [this](const std::string& rel, int error) { Problem(rel, error); });
    }
    if (options.readAhead) {
      // On one processor no thread reads ahead, and the first bytes the
      // program's own listings read are held all the same.
      core_->readAhead = std::make_unique<HostReadAhead>(
          core_->sandbox, HostReadAhead::WorkersForThisProcess(), options.readAheadStartFiles,
          options.bounds.listedAheadEntries);
      if (options.readAheadFilesAtOnce) core_->readAhead->ReadFilesFromNowOn();
      core_->listings.ReadAheadWith(core_->readAhead.get());
    }
  }
  // The files the drive opened may stay, but no thread of it does.
  ~HostDrive() override {
    core_->listings.ReadAheadWith(nullptr);
    core_->readAhead.reset();
  }

  DosResult List(const std::string& directory, std::shared_ptr<const DirListing>& out) override {
    std::string rel;
    bool viaLink = false;
    if (const DosResult r =
            ResolveHostDirectory(core_->listings, core_->sandbox, directory, rel, viaLink)) {
      return r;
    }
    const HostDir* dir = nullptr;
    if (core_->listings.Get(rel, dir) != 0) return kPathNotFound;
    // A program that reads the files it lists wants these next.
    if (core_->readAhead && core_->readAhead->HasWorkers() && !viaLink &&
        core_->readAhead->ReadsFiles()) {
      ReadFolderAhead(rel, *dir, 0);
      // The folder the walk reads next, when its listing is held, is read
      // while this one is scanned: no worker lists it ahead.
      if (const HostDir* next = core_->listings.NextReadInWalk(rel)) WantFiles(*next, 0);
    }
    out = dir->listing;
    return kNone;
  }

  DosResult Lookup(const std::string& path, DirEntry& out) override {
    HostFound t;
    // The held listing answers; a name it lacks has its folder listed again.
    // An open that follows goes through the sandbox, which checks the path.
    if (const DosResult r = FindHostEntry(core_->listings, core_->sandbox, path, t, true, true)) {
      return r;
    }
    if (t.leaf.empty()) {
      struct stat st {};
      if (core_->sandbox.Stat("", st) != 0) return kPathNotFound;
      out = core_->listings.EntryOf("", st);
      out.name.clear();
      return kNone;
    }
    if (!t.entry) return kFileNotFound;
    // What the directory search shows, from the same listing.
    out = t.entry->entry;
    return kNone;
  }

  std::string HostPathOf(const std::string& path) override {
    HostFound t;
    if (FindHostEntry(core_->listings, core_->sandbox, path, t) != kNone) return {};
    if (t.leaf.empty()) return core_->sandbox.RootPath();
    return t.entry ? JoinRel(core_->sandbox.RootPath(), t.entry->rel) : std::string();
  }

  DosResult Open(const std::string& path, uint8_t openMode,
                 std::unique_ptr<OpenFile>& out) override {
    const uint8_t access = open_mode::AccessOf(openMode);
    if (access > open_mode::kReadWrite) return kInvalidAccessCode;
    if (access == open_mode::kRead && OpenHeld(path, out)) return kNone;
    // A vanished file the held listing's open has told of is not told
    // again when the full way below looks at the same listing.
    const AlreadyTold told(this);
    HostTarget t;
    if (const DosResult r = Resolve(path, t)) return r;
    if (!t.entry) return t.IsRoot() ? kAccessDenied : kFileNotFound;
    if (t.entry->isDir) return kAccessDenied;
    const bool wantWrite = access != open_mode::kRead;
    const bool throughLink = t.viaLink || t.entry->isLink;
    if (wantWrite && !core_->readOnly) {
      // DOS refuses to open a read-only file for writing.
      if (throughLink || (t.entry->entry.attr & attr::kReadOnly)) return kAccessDenied;
    }
    // A write-protected drive opens for writing as DOS does; the write fails.
    core_->Settle(t.entry->rel);
    HostFileOptions options{
        .writable = wantWrite, .throughLink = throughLink, .parentRel = t.parentRel};
    options.writeOnly = access == open_mode::kWrite;
    UniqueFd fd;
    std::pair<dev_t, ino_t> opened{};
    if (!wantWrite || core_->readOnly) {
      if (const DosResult r = OpenRegular(t.entry->rel, O_RDONLY, fd, &opened)) return r;
    } else {
      // Read as well, so that the changes can go to a copy; a file the user
      // may only write is changed in place.
      options.shadowRel = t.entry->rel;
      if (OpenRegular(t.entry->rel, O_RDWR, fd, &opened) != kNone) {
        options.shadowRel.clear();
        const int flags = access == open_mode::kWrite ? O_WRONLY : O_RDWR;
        if (const DosResult r = OpenRegular(t.entry->rel, flags, fd, &opened)) return r;
      }
    }
    options.rel = t.entry->rel;
    options.dev = t.entry->dev;
    options.ino = t.entry->ino;
    options.openedId = opened;
    out = MakeHostFile(core_, std::move(fd), std::move(options));
    return kNone;
  }

  DosResult Create(const std::string& path, uint8_t attributes,
                   std::unique_ptr<OpenFile>& out) override {
    if (core_->readOnly) return kWriteProtect;
    if (attributes & (attr::kVolume | attr::kDirectory)) return kAccessDenied;
    for (int attempt = 0; attempt < 2; ++attempt) {
      HostTarget t;
      if (const DosResult r = Resolve(path, t)) return r;
      if (t.IsRoot() || t.viaLink) return kAccessDenied;
      UniqueFd fd;
      std::string hostRel;
      if (t.entry) {
        core_->Changed(t.entry->rel, t.entry->dev, t.entry->ino);
        if (t.entry->isDir || t.entry->isLink || (t.entry->entry.attr & attr::kReadOnly)) {
          return kAccessDenied;
        }
        hostRel = t.entry->rel;
        core_->Settle(hostRel);
        if (const DosResult r = PassWriteGate()) return r;
        if (const DosResult r = OpenRegular(hostRel, O_RDWR | O_TRUNC, fd)) return r;
      } else {
        if (!short_names::IsValidDosName(t.leaf)) return kAccessDenied;
        hostRel = JoinRel(t.parentRel, short_names::HostNameOf(t.leaf));
        core_->Changed(hostRel);
        if (const DosResult r = PassWriteGate()) return r;
        const int raw = core_->sandbox.Open(hostRel, O_RDWR | O_CREAT | O_EXCL, 0666);
        if (raw == -EEXIST) {
          // The folder changed behind the listing, or a link hides there.
          core_->listings.Invalidate(t.parentRel);
          continue;
        }
        if (raw < 0) return DosErrorOf(-raw, kPathNotFound);
        fd = UniqueFd(raw);
      }
      core_->listings.Invalidate(t.parentRel);
      ApplyCreateAttributes(fd.get(), attributes, t.entry.has_value());
      // Again once made or cut short: a listing read ahead meanwhile saw the
      // file before, or without its attributes.
      core_->Changed(hostRel, t.entry ? t.entry->dev : 0, t.entry ? t.entry->ino : 0);
      out =
          MakeHostFile(core_, std::move(fd),
                       HostFileOptions{.writable = true, .parentRel = t.parentRel, .rel = hostRel});
      return kNone;
    }
    return kAccessDenied;
  }

  DosResult Remove(const std::string& path) override {
    if (core_->readOnly) return kWriteProtect;
    HostTarget t;
    if (const DosResult r = ResolveExisting(path, t)) return r;
    if (t.entry->isDir || t.entry->isLink || t.viaLink) return kAccessDenied;
    if (t.entry->entry.attr & attr::kReadOnly) return kAccessDenied;
    core_->Changed(t.entry->rel, t.entry->dev, t.entry->ino);
    core_->Settle(t.entry->rel);
    return Unlink(t, 0, kFileNotFound);
  }

  DosResult Rename(const std::string& from, const std::string& to) override {
    if (core_->readOnly) return kWriteProtect;
    HostTarget src;
    if (const DosResult r = ResolveExisting(from, src)) return r;
    if (src.entry->isLink || src.viaLink) return kAccessDenied;
    core_->Changed(src.entry->rel, src.entry->dev, src.entry->ino);
    core_->Settle(src.entry->rel);
    HostTarget dst;
    if (const DosResult r = Resolve(to, dst)) return r;
    if (dst.IsRoot() || dst.entry || dst.viaLink) return kAccessDenied;
    if (!short_names::IsValidDosName(dst.leaf)) return kAccessDenied;
    const bool sameFolder = src.parentRel == dst.parentRel;
    // DOS renames a folder in place but never moves one.
    if (src.entry->isDir && !sameFolder) return kAccessDenied;

    std::string hostName = short_names::HostNameOf(dst.leaf);
    // Renamed back to the DOS name it had: the host name it had comes back
    // letter for letter (kestrum.exe, hidden as KESTRUM while it is read).
    const auto back = std::find_if(renamed_.begin(), renamed_.end(), [&](const Renamed& r) {
      return sameFolder && r.folderRel == src.parentRel && r.hostName == src.entry->hostName &&
             r.formerDosName == dst.leaf;
    });
    if (back != renamed_.end()) {
      struct stat st {};
      if (core_->sandbox.Stat(JoinRel(dst.parentRel, back->formerHostName), st) == -ENOENT) {
        hostName = back->formerHostName;
      }
    }
    const std::optional<std::string> exact = short_names::ExactDosName(src.entry->hostName);
    const bool aliased = !exact || *exact != src.entry->dosName;
    if (back == renamed_.end() && sameFolder && aliased &&
        BaseOf(src.entry->dosName) == BaseOf(dst.leaf)) {
      // Only the extension changes: the long host name keeps its stem.
      std::string kept = short_names::StemWithExtension(src.entry->hostName, ExtOf(dst.leaf));
      struct stat st {};
      if (!kept.empty() && core_->sandbox.Stat(JoinRel(dst.parentRel, kept), st) == -ENOENT) {
        hostName = std::move(kept);
      }
    }
    std::string srcLeaf, dstLeaf;
    UniqueFd srcDir(core_->sandbox.OpenParent(src.entry->rel, srcLeaf));
    UniqueFd dstDir(core_->sandbox.OpenParent(JoinRel(dst.parentRel, hostName), dstLeaf));
    if (!srcDir.valid() || !dstDir.valid()) return kPathNotFound;
    if (const DosResult r = PassWriteGate()) return r;
    // A rename the host refuses is told with the host's words: the program
    // only learns a DOS error code.
    const auto refused = [&](int error) {
      if (core_->tell) {
        core_->tell(src.entry->rel, "could not be renamed to " + JoinRel(dst.parentRel, hostName) +
                                        ": " + std::strerror(error));
      }
      return DosErrorOf(error, kFileNotFound);
    };
    if (host_calls::Counted(::renameat2(srcDir.get(), srcLeaf.c_str(), dstDir.get(),
                                        dstLeaf.c_str(), RENAME_NOREPLACE)) != 0) {
      if (errno != EINVAL && errno != ENOSYS) return refused(errno);
      // A file system without RENAME_NOREPLACE: look first, then rename.
      struct stat st {};
      if (host_calls::Counted(::fstatat(dstDir.get(), dstLeaf.c_str(), &st, AT_SYMLINK_NOFOLLOW)) ==
          0) {
        return refused(EEXIST);
      }
      if (host_calls::Counted(
              ::renameat(srcDir.get(), srcLeaf.c_str(), dstDir.get(), dstLeaf.c_str())) != 0) {
        return refused(errno);
      }
    }
    if (back != renamed_.end()) renamed_.erase(back);
    if (sameFolder && hostName != src.entry->hostName) {
      if (renamed_.size() >= kRenamedKept) renamed_.erase(renamed_.begin());
      renamed_.push_back(Renamed{src.parentRel, hostName, src.entry->dosName, src.entry->hostName});
    }
    if (src.entry->isDir) core_->listings.Forget(src.entry->rel);
    core_->listings.Invalidate(src.parentRel);
    core_->listings.Pin(dst.parentRel, hostName, dst.leaf,
                        sameFolder ? src.entry->hostName : std::string{});
    return kNone;
  }

  DosResult SetAttributes(const std::string& path, uint8_t attributes) override {
    if (core_->readOnly) return kWriteProtect;
    HostTarget t;
    if (const DosResult r = Resolve(path, t)) return r;
    if (t.IsRoot()) return kAccessDenied;
    if (!t.entry) return kFileNotFound;
    if (t.entry->isLink || t.viaLink) return kAccessDenied;
    if (attributes & attr::kVolume) return kAccessDenied;
    if ((attributes & attr::kDirectory) && !t.entry->isDir) return kAccessDenied;
    core_->Settle(t.entry->rel);
    const int raw = core_->sandbox.Open(t.entry->rel, O_PATH);
    if (raw < 0) return DosErrorOf(-raw, kFileNotFound);
    UniqueFd fd(raw);
    struct stat st {};
    if (host_calls::Counted(::fstat(fd.get(), &st)) != 0) return DosErrorOf(errno);
    if (S_ISLNK(st.st_mode)) return kAccessDenied;
    // What the host holds now decides what is written: attributes already
    // as asked write nothing and keep the folder's listing, so that putting
    // a file's attributes back after a test costs no listing of its folder.
    uint8_t stored = attributes & 0x27;
    const mode_t was = st.st_mode & 07777;
    mode_t mode = was;
    if (t.entry->isDir) {
      stored |= attr::kDirectory;
    } else {
      // Read-only lives in the permissions; clearing it gives the owner back
      // the write bit, not whatever the others had.
      mode = (attributes & attr::kReadOnly) ? (was & ~mode_t{0222}) : (was | S_IWUSR);
    }
    // Where the file system keeps no extended attributes the other bits go.
    // A file whose hidden, system and archive bits already read as asked
    // keeps its stored byte, so that nothing is added to the user's files.
    constexpr uint8_t kKept = attr::kHidden | attr::kSystem | attr::kArchive;
    const std::optional<uint8_t> current = ReadDosAttribFd(fd.get());
    const uint8_t shown = current ? static_cast<uint8_t>(*current & kKept) : attr::kArchive;
    const bool newByte = shown != (attributes & kKept);
    if (mode == was && !newByte) return kNone;

    const auto changed = [&] { core_->Changed(t.entry->rel, t.entry->dev, t.entry->ino); };
    changed();
    const std::string procPath = "/proc/self/fd/" + std::to_string(fd.get());
    DosResult result = kNone;
    if (mode != was) {
      result = PassWriteGate();
      if (result == kNone && host_calls::Counted(::chmod(procPath.c_str(), mode)) != 0) {
        result = DosErrorOf(errno);
      }
    }
    std::optional<uint8_t> kept = current;
    if (result == kNone && newByte) {
      result = PassWriteGate();
      if (result == kNone && WriteDosAttrib(fd.get(), stored)) kept = stored;
    }
    // Again once changed: a listing read ahead meanwhile saw the file before.
    // Its own entry of the folder's listing is all that changed.
    changed();
    if (t.entry->isDir || host_calls::Counted(::fstat(fd.get(), &st)) != 0 ||
        !core_->listings.Refresh(t.parentRel, t.entry->rel, st, kept, t.entry->dosName)) {
      core_->listings.Invalidate(t.parentRel);
    }
    return result;
  }

  DosResult MakeDirectory(const std::string& path) override {
    if (core_->readOnly) return kWriteProtect;
    HostTarget t;
    if (const DosResult r = Resolve(path, t)) return r;
    if (t.IsRoot() || t.entry || t.viaLink) return kAccessDenied;
    if (!short_names::IsValidDosName(t.leaf)) return kAccessDenied;
    std::string leaf;
    UniqueFd dir(
        core_->sandbox.OpenParent(JoinRel(t.parentRel, short_names::HostNameOf(t.leaf)), leaf));
    if (!dir.valid()) return kPathNotFound;
    core_->Changed(JoinRel(t.parentRel, leaf));
    if (const DosResult r = PassWriteGate()) return r;
    if (host_calls::Counted(::mkdirat(dir.get(), leaf.c_str(), 0777)) != 0)
      return DosErrorOf(errno, kPathNotFound);
    core_->listings.Invalidate(t.parentRel);
    return kNone;
  }

  DosResult RemoveDirectory(const std::string& path) override {
    if (core_->readOnly) return kWriteProtect;
    HostTarget t;
    if (const DosResult r = Resolve(path, t)) return r;
    if (t.IsRoot()) return kAccessDenied;
    if (!t.entry || !t.entry->isDir) return kPathNotFound;
    if (t.entry->isLink || t.viaLink) return kAccessDenied;
    const std::string dosPath = DosPathOf(path);
    if (currentDirectory == dosPath || currentDirectory.starts_with(dosPath + "\\")) {
      return kCurrentDirectory;
    }
    core_->Changed(t.entry->rel, t.entry->dev, t.entry->ino);
    const DosResult r = Unlink(t, AT_REMOVEDIR, kPathNotFound);
    if (r == kNone) core_->listings.Forget(t.entry->rel);
    return r;
  }

  DosResult FreeSpace(DiskSpace& out) override {
    // Asked for often during a scan: the answer holds until the drive
    // changes something or a moment has passed.
    const auto now = std::chrono::steady_clock::now();
    if (free_ && free_->changes == core_->changes && now - free_->at < kFreeSpaceKept) {
      out = free_->space;
      return kNone;
    }
    struct statvfs vfs {};
    if (host_calls::Counted(::fstatvfs(core_->sandbox.RootFd(), &vfs)) != 0)
      return DosErrorOf(errno);
    const auto bytes = [&vfs](uint64_t blocks) {
      return static_cast<int64_t>(
          std::min<uint64_t>(blocks * vfs.f_frsize, std::numeric_limits<int64_t>::max()));
    };
    out = DiskSpaceFromBytes(bytes(vfs.f_bavail), bytes(vfs.f_blocks));
    free_ = FreeSpaceKept{out, core_->changes, now};
    return kNone;
  }

  bool SettleReadAhead() {
    if (!core_->readAhead) return false;
    core_->readAhead->Settle();
    return true;
  }
  size_t HeldReadAhead() const {
    return core_->readAhead ? core_->readAhead->Held() + core_->readAhead->HeadsListed() : 0;
  }

  bool IsRemote() const override { return options_.remote; }
  bool IsSubst() const override { return options_.subst; }
  bool IsWriteProtected() const override { return options_.readOnly; }

 private:
  // A rename in place, so that renaming back restores the host name exactly.
  struct Renamed {
    std::string folderRel;
    std::string hostName;  // the name it was given
    std::string formerDosName;
    std::string formerHostName;
  };
  static constexpr size_t kRenamedKept = 16;

  DosResult Resolve(const std::string& path, HostTarget& t) {
    return ResolveHostPath(core_->listings, core_->sandbox, path, t);
  }

  // A read-only open of a plain file the held listing shows, without
  // checking the folder again: the sandboxed open refuses a link or
  // anything else swapped in on the way. Anything unusual takes the full way.
  bool OpenHeld(const std::string& path, std::unique_ptr<OpenFile>& out) {
    HostFound t;
    if (FindHostEntry(core_->listings, core_->sandbox, path, t, true) != kNone) return false;
    if (!t.entry || t.entry->isDir || t.entry->isLink || t.way->viaLink) return false;
    if (!core_->pendingCopies.empty()) return false;  // the full way settles it
    if (core_->readAhead) {
      core_->readAhead->ReadFilesFromNowOn();
      if (core_->readAhead->HasWorkers()) {
        const auto& entries = t.dir->entries;
        ReadFolderAhead(t.way->rel, *t.dir, static_cast<size_t>(t.entry - entries.data()) + 1);
      }
      HostReadAhead::Head head;
      if (core_->readAhead->Take(t.entry->rel, t.entry->dev, t.entry->ino, head)) {
        out = MakeAheadFile(core_, head, t.entry->rel, t.way->rel);
        return true;
      }
    }
    // The sandbox's own open walks the whole path again, refusing any link
    // on it, so the folder needs no stat of its own before it.
    UniqueFd fd;
    std::pair<dev_t, ino_t> opened{};
    if (OpenRegular(t.entry->rel, O_RDONLY, fd, &opened) != kNone) {
      toldRel_ = t.entry->rel;
      return false;
    }
    out = MakeHostFile(core_, std::move(fd),
                       HostFileOptions{.parentRel = t.way->rel,
                                       .rel = t.entry->rel,
                                       .dev = t.entry->dev,
                                       .ino = t.entry->ino,
                                       .openedId = opened});
    return true;
  }

  // Queues the plain files of a folder's listing from `from` on, once for
  // each listing of the folder.
  void ReadFolderAhead(const std::string& rel, const HostDir& dir, size_t from) {
    if (!core_->readAhead) return;
    // Asked at every open: compared before anything is copied.
    const uint64_t stamp = dir.listing ? dir.listing->stamp : 0;
    if (aheadFolder_.stamp == stamp && aheadFolder_.changes == core_->changes &&
        aheadFolder_.rel == rel) {
      return;
    }
    aheadFolder_ = AheadFolder{rel, stamp, core_->changes};
    WantFiles(dir, from);
  }

  void WantFiles(const HostDir& dir, size_t from) {
    std::vector<HostReadAhead::Job> jobs;
    jobs.reserve(dir.entries.size() - std::min(from, dir.entries.size()));
    for (size_t i = from; i < dir.entries.size(); ++i) {
      const HostEntry& e = dir.entries[i];
      if (!e.isDir && !e.isLink) jobs.push_back(HostReadAhead::Job{e.rel, e.dev, e.ino});
    }
    core_->readAhead->Want(std::move(jobs));
  }

  DosResult ResolveExisting(const std::string& path, HostTarget& t) {
    if (const DosResult r = Resolve(path, t)) return r;
    if (t.IsRoot()) return kAccessDenied;
    return t.entry ? kNone : kFileNotFound;
  }

  static std::string DosPathOf(const std::string& path) {
    std::string out;
    for (const std::string& part : SplitDosPath(path)) out += "\\" + part;
    return out.empty() ? "\\" : out;
  }

  // Forgets, at the end of an open, which file its first attempt told of.
  struct AlreadyTold {
    explicit AlreadyTold(HostDrive* drive) : drive_(drive) {}
    ~AlreadyTold() { drive_->toldRel_.clear(); }
    AlreadyTold(const AlreadyTold&) = delete;
    AlreadyTold& operator=(const AlreadyTold&) = delete;
    HostDrive* drive_;
  };

  void Problem(const std::string& rel, int error) const {
    if (!toldRel_.empty() && rel == toldRel_) return;
    if (options_.problems) {
      const std::string& root = core_->sandbox.RootPath();
      options_.problems(rel.empty() ? root : JoinRel(root, rel), std::strerror(error));
    }
  }

  // Opens a listed file, refusing anything that is no longer a plain file.
  // `id`, when given, gets the device and inode of the file opened.
  DosResult OpenRegular(const std::string& rel, int flags, UniqueFd& out,
                        std::pair<dev_t, ino_t>* id = nullptr) {
    const int raw = core_->sandbox.Open(rel, flags | O_NOCTTY | O_NONBLOCK);
    if (raw < 0) {
      Problem(rel, -raw);
      return DosErrorOf(-raw, kFileNotFound);
    }
    UniqueFd fd(raw);
    struct stat st {};
    // O_NONBLOCK stays: it changes nothing for a plain file, and kept a
    // pipe swapped in for the file from hanging the open.
    if (host_calls::Counted(::fstat(fd.get(), &st)) != 0 || !S_ISREG(st.st_mode))
      return kAccessDenied;
    if (id) *id = {st.st_dev, st.st_ino};
    out = std::move(fd);
    return kNone;
  }

  DosResult Unlink(const HostTarget& t, int flags, DosResult missing) {
    std::string leaf;
    UniqueFd dir(core_->sandbox.OpenParent(t.entry->rel, leaf));
    if (!dir.valid()) return kPathNotFound;
    if (const DosResult r = PassWriteGate()) return r;
    const int rc = host_calls::Counted(::unlinkat(dir.get(), leaf.c_str(), flags));
    core_->listings.Invalidate(t.parentRel);
    return rc == 0 ? kNone : DosErrorOf(errno, missing);
  }

  // Create's attribute byte: read-only in the permissions (the new handle
  // still writes), the others in the stored byte, archive always set.
  static void ApplyCreateAttributes(int fd, uint8_t attributes, bool existed) {
    const uint8_t stored = static_cast<uint8_t>((attributes & 0x07) | attr::kArchive);
    if ((existed || stored != attr::kArchive) && PassWriteGate() == kNone) {
      WriteDosAttrib(fd, stored);
    }
    if (attributes & attr::kReadOnly) {
      struct stat st {};
      if (host_calls::Counted(::fstat(fd, &st)) == 0 && PassWriteGate() == kNone) {
        host_calls::Counted(::fchmod(fd, st.st_mode & 07777 & ~mode_t{0222}));
      }
    }
  }

  std::shared_ptr<HostDriveCore> core_;
  HostDriveOptions options_;
  std::vector<Renamed> renamed_;  // the latest renames in place, oldest first
  struct FreeSpaceKept {
    DiskSpace space;
    uint64_t changes = 0;
    std::chrono::steady_clock::time_point at;
  };
  static constexpr std::chrono::milliseconds kFreeSpaceKept{500};
  std::optional<FreeSpaceKept> free_;
  // The folder queued last, its listing, and the drive's changes then.
  struct AheadFolder {
    std::string rel;
    uint64_t stamp = 0;
    uint64_t changes = ~uint64_t{0};
  } aheadFolder_;
  // The file whose failed open the current open has told of already.
  std::string toldRel_;
};

}  // namespace

bool SettleReadAhead(Drive& drive) {
  auto* host = dynamic_cast<HostDrive*>(&drive);
  return host && host->SettleReadAhead();
}

size_t HeldReadAhead(Drive& drive) {
  const auto* host = dynamic_cast<const HostDrive*>(&drive);
  return host ? host->HeldReadAhead() : 0;
}

std::unique_ptr<Drive> MakeHostDrive(const std::string& hostPath, const HostDriveOptions& options) {
  return std::make_unique<HostDrive>(hostPath, options);
}

}  // namespace machine
