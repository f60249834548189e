#pragma once
// The listings of a host drive's directories: each directory's host names as
// DOS entries, kept until the directory changes. A listing is rebuilt when
// the drive itself changed the directory or the directory's mtime moved;
// nothing else is stat()ed again, so a search costs one stat of the folder.
//
// Only the listings used last are held (a few hundred folders), so memory
// does not grow with the tree. A folder let go leaves a compact record: its
// host names in search order with the DOS names they were given, and the
// attribute bytes it found, so that its next listing gives the same names in
// the same order and, while the folder is unchanged, reads no attribute again.
#include <errno.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "machine/dos/drive.h"
#include "machine/drives/host/dos_stamp.h"
#include "machine/drives/host/host_read_ahead.h"
#include "machine/drives/host/host_sandbox.h"
#include "machine/drives/host/name_index.h"

namespace machine {

struct HostEntry {
  std::string hostName;
  std::string dosName;
  bool isDir = false;
  // A symbolic link to a file inside the drive: readable through its target,
  // never written. Links that lead outside, and links to folders, are not
  // listed at all.
  bool isLink = false;
  std::string rel;  // link-free path of the file or folder from the drive's root
  dev_t dev = 0;
  ino_t ino = 0;
  DirEntry entry;
};

struct HostDir {
  std::vector<HostEntry> entries;  // search order, without "." and ".."
  NameIndex byDosName;             // of `entries`, by their DOS names
  std::shared_ptr<const DirListing> listing;

  const HostEntry* Find(std::string_view dosName) const {
    const uint32_t n = byDosName.Find(
        dosName, [this](uint32_t i) -> std::string_view { return entries[i].dosName; });
    return n == NameIndex::kNone ? nullptr : &entries[n];
  }
};

// The attribute byte that `read` finds, unless the file system of `dev` is
// known to keep none; a read told that it keeps none marks it so.
template <typename Read>
std::optional<uint8_t> KeptAttrib(const HostSandbox& sandbox, dev_t dev, Read&& read) {
  if (!sandbox.MayKeepAttribs(dev)) return std::nullopt;
  errno = 0;
  std::optional<uint8_t> kept = read();
  if (!kept && errno == EOPNOTSUPP) sandbox.KeepsNoAttribs(dev);
  return kept;
}

// Host clock times compared.
inline bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}
inline bool Before(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Opens the name `name` of the folder open as `dirFd` for reading, as a
// listing names it: one component, no link followed, so it stays in that
// folder. False, with nothing open, when it is not a plain file that opens;
// `st` is its fstat otherwise.
bool OpenListedPlainFile(int dirFd, const char* name, UniqueFd& fd, struct stat& st);

// The attribute byte of `name` in the open folder `dirFd` (the folder `rel`
// of the drive at `root`), not following a link.
std::optional<uint8_t> ReadDosAttribAt(int dirFd, const std::string& name, const std::string& root,
                                       const std::string& rel);

class HostListings {
 public:
  // Listings held at most by default (HostDriveBounds); a listing a search
  // in progress holds is kept beyond.
  static constexpr size_t kMaxListings = 256;
  static constexpr size_t kMaxEntries = 32768;
  // Bytes of the records of folders let go, at most: the oldest go first,
  // and such a folder's next listing names its files anew. Room enough for
  // the folders of a count of 65,535 files.
  static constexpr size_t kMaxRecordBytes = 2 << 20;

  explicit HostListings(const HostSandbox& sandbox, size_t maxRecordBytes = kMaxRecordBytes,
                        size_t maxListings = kMaxListings);

  // Told the link-free path and errno of an entry that could not be looked
  // at, or a folder that could not be listed.
  using ProblemSink = std::function<void(const std::string& rel, int error)>;
  void SetProblemSink(ProblemSink sink) { problems_ = std::move(sink); }

  // The listing of the link-free directory `rel` ("" is the root). Returns 0
  // or an errno value; `out` stays valid until the next call. Without
  // `revalidate` a listing already held is used as it is unless the drive
  // changed the folder (or, with `trustedOnly`, it was built within the
  // tick of the folder's last change): for folders on the way to a name and
  // names about to be opened, whose paths the host's own open checks again.
  int Get(const std::string& rel, const HostDir*& out, bool revalidate = true,
          bool trustedOnly = false);
  // The drive changed `rel`: rebuild at the next Get.
  void Invalidate(const std::string& rel);
  // The drive changed the plain file `fileRel` of folder `rel` in place (its
  // bytes, time or attribute byte, not its name): its entry in the held
  // listing takes `st` and the stored byte `kept`, keeping its DOS name and
  // slot. False when the folder is not held as listed or the entry is not
  // that file (device and inode): the caller invalidates instead. The
  // entry's DOS name, when the caller has it, finds it without a search.
  bool Refresh(const std::string& rel, const std::string& fileRel, const struct stat& st,
               std::optional<uint8_t> kept, std::string_view dosName = {});
  // `rel` and every folder below it are gone or moved.
  void Forget(const std::string& rel);
  // At the next rebuild of `rel`, host name `hostName` is named `dosName` and
  // takes the search slot that `slotOf` held (a rename keeps its place).
  void Pin(const std::string& rel, const std::string& hostName, const std::string& dosName,
           const std::string& slotOf);

  // Folders listed ahead by `ahead` (null: none) are taken from it.
  void ReadAheadWith(HostReadAhead* ahead) { ahead_ = ahead; }
  // The held listing of the folder whose files a walk that reads a folder's
  // files after those of all the folders below it reads after those of
  // `rel`: the folder after `rel` in its parent, followed down through first
  // folders to one that holds none, else the parent (not the root, whose
  // files such a walk reads first). Null when that folder's listing is not
  // held.
  const HostDir* NextReadInWalk(const std::string& rel) const;

  // Changes whenever a held listing changes, is let go or is added (a
  // refreshed file entry leaves the folders as they were, and it as it is).
  uint64_t Generation() const { return generation_; }
  // The last walk to a folder (host_resolve.cpp), kept while Generation() is.
  struct Way {
    bool valid = false;
    uint64_t generation = 0;
    std::string dosDir;  // as the path gave it, up to its last backslash
    std::string rel;
    bool viaLink = false;
    std::pair<dev_t, ino_t> root{};
    std::vector<std::pair<dev_t, ino_t>> seen;  // folders on the way, the root first
    // The last name found in the listing at the end of the way (an open
    // follows the lookup of the same path), kept while Generation() is.
    struct Found {
      const HostDir* dir = nullptr;
      const HostEntry* entry = nullptr;
      uint64_t generation = 0;
      std::string path;
    } found;
  };
  Way way;

  // The DOS entry of a host object (name left empty) from its lstat.
  DirEntry EntryOf(const std::string& rel, const struct stat& st) const;
  // The listings held now (for tests of the bound).
  size_t HeldListings() const { return cache_.size(); }
  // Bytes of the records of folders let go (tests).
  size_t RecordBytes() const { return recordBytes_; }
  // The user may write the object, by its permission bits (not by access():
  // root may write anything, and a read-only DOS file must still look so).
  // For root, the owner's write bit, whoever the owner is.
  bool Writable(const struct stat& st) const;

 private:
  using Pins = std::unordered_map<std::string, std::pair<std::string, std::string>>;
  using Attribs = std::vector<std::pair<ino_t, uint8_t>>;
  // What a folder let go leaves behind.
  struct Record {
    // Host names in search order, each followed by its DOS name when that
    // differs from the host name ("" otherwise), all NUL-terminated.
    std::string names;
    Pins pins;
    // The attribute bytes found (by inode), valid for entries unchanged since
    // `built` in a folder unchanged since: a stored byte changes the ctime.
    Attribs attribs;
    struct timespec built {};
    struct timespec mtime {};
    dev_t dev = 0;
    ino_t ino = 0;
    bool trusted = false;
    uint64_t seq = 0;  // when it was put aside, for the bound
    size_t bytes = 0;  // what it holds, near enough
  };
  struct Cached {
    HostDir dir;
    struct timespec mtime {};
    struct timespec built {};  // when the listing was begun
    dev_t dev = 0;
    ino_t ino = 0;
    bool trusted = false;  // built after the folder's last change: its mtime tells
    bool stale = false;
    Pins pins;
    Attribs attribs;                 // the bytes this listing found
    std::unique_ptr<Record> record;  // the folder's past, when it was let go before
    std::list<std::string>::iterator use;
  };
  // The held listing of `rel`, made (from its record, if any) when missing.
  Cached& Hold(const std::string& rel);
  void Drop(const std::string& rel);
  void Touch(Cached& cached);
  // Lets go of the listings used longest ago, never `keep` nor one a search holds.
  void Trim(const Cached& keep);
  Record RecordOf(Cached& cached) const;
  // Puts a folder's record aside, within the bound.
  void PutRecord(const std::string& rel, Record record);
  // Takes the record at `it` out of records_ (and its bytes out of the count).
  std::unordered_map<std::string, Record>::iterator EraseRecord(
      std::unordered_map<std::string, Record>::iterator it);
  int Rebuild(const std::string& rel, const struct stat& dirStat, Cached& cached);
  // The pieces of a rebuild: the folder's entries from the host, or from
  // the read-ahead; their DOS names and order; the listing made of them.
  // With `firstBytes`, a program that reads the files it lists gets their
  // first bytes with the listing.
  int ListHere(const std::string& rel, const Record* unchanged, bool firstBytes,
               std::vector<HostEntry>& found, Attribs& attribs);
  void FromAhead(const std::string& rel, HostReadAhead::RawListing& ahead,
                 std::vector<HostEntry>& found, Attribs& attribs) const;
  void NameAndOrder(Cached& cached, const Record* past, std::vector<HostEntry>& found) const;
  void Install(const std::string& rel, const struct stat& dirStat, const struct timespec& started,
               std::vector<HostEntry> found, Attribs attribs, Cached& cached);
  // Tells the read-ahead where the walk is, after the folder `rel` was listed.
  void TellWalk(const std::string& rel, const HostDir& dir);
  // Names and orders `found` as `record` did; false when a name is new.
  static bool NameFromRecord(const Record& record, std::vector<HostEntry>& found);
  // Fills the entry of the name `out.hostName` of the open folder `dirFd`;
  // false when it is left out.
  bool ListEntry(const std::string& rel, int dirFd, HostEntry& out, const Record* unchanged,
                 Attribs& attribs) const;
  // The same for a name the listing shows as a plain file, opened first: its
  // fstat gives the entry, and `head` gets its first bytes. -1 when it is not
  // a plain file that opens (ListEntry then looks), 0 when it is listed
  // without its bytes, 1 with them.
  int ListOpened(const std::string& rel, int dirFd, HostEntry& out, const Record* unchanged,
                 Attribs& attribs, HostReadAhead::Head& head) const;
  // The stored attribute byte of an entry whose lstat is `st`: from the
  // folder's last listing when the entry is unchanged since, else by `read`.
  template <typename Read>
  std::optional<uint8_t> AttribOf(const struct stat& st, const Record* unchanged,
                                  Read&& read) const;
  DirEntry EntryWith(const struct stat& st, std::optional<uint8_t> kept) const;

  const HostSandbox& sandbox_;
  HostReadAhead* ahead_ = nullptr;
  std::unordered_map<std::string, Cached> cache_;
  // The listing Get handed out last, while Generation() is what it was then:
  // the folder of a walk is asked for again and again.
  struct LastHeld {
    Cached* cached = nullptr;
    uint64_t generation = 0;
    std::string rel;
  } lastHeld_;
  std::unordered_map<std::string, Record> records_;
  // The records in the order they were put aside, oldest first; may name
  // records gone or put aside again since (their seq tells).
  std::deque<std::pair<uint64_t, std::string>> recordOrder_;
  size_t recordBytes_ = 0;
  uint64_t recordSeq_ = 0;
  const size_t maxRecordBytes_;
  const size_t maxListings_;
  std::list<std::string> uses_;  // held folders, used last first
  size_t heldEntries_ = 0;
  ProblemSink problems_;
  uint64_t generation_ = 1;
  uint64_t nextStamp_ = 1;
  mutable std::optional<std::pair<time_t, DosStamp>> lastStamp_;
  uid_t uid_;
  std::vector<gid_t> groups_;
};

}  // namespace machine
