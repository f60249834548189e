#pragma once
// The listings of a host drive's directories: each directory's host names as
// DOS entries, kept until the directory changes. A listing is rebuilt when
// the drive itself changed the directory or the directory's mtime moved;
// nothing else is stat()ed again, so a search costs one stat of the folder.
#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "machine/drives/drive.h"
#include "machine/drives/host_sandbox.h"

namespace machine {

struct HostEntry {
  std::string hostName;
  std::string dosName;
  bool isDir = false;
  // A symbolic link whose target lies inside the drive: readable through its
  // target, never written. Links that lead outside are not listed at all.
  bool isLink = false;
  std::string rel;  // link-free path of the file or folder from the drive's root
  dev_t dev = 0;
  ino_t ino = 0;
  DirEntry entry;
};

struct HostDir {
  std::vector<HostEntry> entries;  // search order, without "." and ".."
  std::unordered_map<std::string, size_t> byDosName;
  std::shared_ptr<const DirListing> listing;

  const HostEntry* Find(const std::string& dosName) const {
    const auto it = byDosName.find(dosName);
    return it == byDosName.end() ? nullptr : &entries[it->second];
  }
};

class HostListings {
 public:
  explicit HostListings(const HostSandbox& sandbox);

  // The listing of the link-free directory `rel` ("" is the root). Returns 0
  // or an errno value; `out` stays valid until the next call. Without
  // `revalidate` a listing already held is used as it is unless the drive
  // changed the folder: for folders on the way to a name, whose names the
  // host's own path walk checks again anyway.
  int Get(const std::string& rel, const HostDir*& out, bool revalidate = true);
  // The drive changed `rel`: rebuild at the next Get.
  void Invalidate(const std::string& rel);
  // `rel` and every folder below it are gone or moved.
  void Forget(const std::string& rel);
  // At the next rebuild of `rel`, host name `hostName` is named `dosName` and
  // takes the search slot that `slotOf` held (a rename keeps its place).
  void Pin(const std::string& rel, const std::string& hostName, const std::string& dosName,
           const std::string& slotOf);

  // The DOS entry of a host object (name left empty) from its lstat.
  DirEntry EntryOf(const std::string& rel, const struct stat& st) const;
  // The user may write the object, by its permission bits (not by access():
  // root may write anything, and a read-only DOS file must still look so).
  bool Writable(const struct stat& st) const;

 private:
  struct Cached {
    HostDir dir;
    struct timespec mtime {};
    dev_t dev = 0;
    ino_t ino = 0;
    bool trusted = false;  // built after the folder's last change: its mtime tells
    bool stale = false;
    std::unordered_map<std::string, std::pair<std::string, std::string>> pins;
  };
  int Rebuild(const std::string& rel, const struct stat& dirStat, Cached& cached);
  bool ListEntry(const std::string& rel, int dirFd, const std::string& name, HostEntry& out) const;

  const HostSandbox& sandbox_;
  std::unordered_map<std::string, Cached> cache_;
  uint64_t nextStamp_ = 1;
  uid_t uid_;
  std::vector<gid_t> groups_;
};

}  // namespace machine
