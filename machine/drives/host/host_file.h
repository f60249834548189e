#pragma once
// A file of a host directory drive opened by DOS: a descriptor, its own
// position, and the stamp DOS sets for the close.
#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "machine/dos/drive.h"
#include "machine/drives/host/dos_stamp.h"
#include "machine/drives/host/host_listing.h"
#include "machine/drives/host/host_read_ahead.h"
#include "machine/drives/host/host_sandbox.h"

namespace machine {

// What a host drive's files share with it; it lives as long as either does.
struct HostDriveCore {
  HostDriveCore(const std::string& hostPath, size_t heldListings)
      : sandbox(hostPath), listings(sandbox, HostListings::kMaxRecordBytes, heldListings) {}
  HostSandbox sandbox;
  HostListings listings;
  bool readOnly = false;
  // Counts the writes made through any of the drive's files, so that a
  // file's read-ahead never outlives a change the drive made.
  uint64_t writes = 0;
  // The files read ahead; null without worker threads.
  std::unique_ptr<HostReadAhead> readAhead;
  // The drive changes `rel` (a file or a folder and all below it), the file
  // `dev`/`ino` when known: what was read ahead of it is void.
  void Changed(const std::string& rel, dev_t dev = 0, ino_t ino = 0) {
    ++changes;
    if (readAhead) readAhead->Drop(rel, dev, ino);
  }
  uint64_t changes = 0;
  // Tells the host what went wrong with a file (its path below the root and
  // what happened); null when nobody listens.
  std::function<void(const std::string& rel, const std::string& what)> tell;

  // A file's changes go to a copy only while no other handle has it open
  // (DOS shows every handle a write at once): the open files by host
  // identity, and the copies pending, each with the call that puts it in
  // place at once.
  using FileId = std::pair<dev_t, ino_t>;
  // A handful at most (DOS's handles), so a short list that keeps its room
  // from open to open.
  struct OpenCounts {
    std::vector<std::pair<FileId, int>> counts;
    void Add(FileId id) {
      for (auto& [file, n] : counts) {
        if (file == id) {
          ++n;
          return;
        }
      }
      counts.emplace_back(id, 1);
    }
    void Release(FileId id) {
      for (auto it = counts.begin(); it != counts.end(); ++it) {
        if (it->first == id) {
          if (--it->second <= 0) counts.erase(it);
          return;
        }
      }
    }
    int Count(FileId id) const {
      for (const auto& [file, n] : counts) {
        if (file == id) return n;
      }
      return 0;
    }
  };
  OpenCounts openFiles;
  std::map<FileId, std::function<void()>> pendingCopies;
  // Before anything else touches the file at `rel`: its pending copy, if
  // any, takes its place now.
  void Settle(const std::string& rel);
};

struct HostFileOptions {
  bool writable = false;     // opened for writing
  bool throughLink = false;  // reached through a symbolic link: never changed
  std::string parentRel;     // the folder whose listing shows the file
  bool writeOnly = false;    // DOS opened it for writing only
  // The file itself, when its changes go to a copy that takes its place
  // at the close (an existing file opened for writing); "" for none.
  std::string shadowRel = {};
  std::string rel = {};  // the file itself, and its device and inode when known
  dev_t dev = 0;
  ino_t ino = 0;
  // The device and inode of the file open, when the opener has them.
  std::optional<std::pair<dev_t, ino_t>> openedId = {};
};

std::unique_ptr<OpenFile> MakeHostFile(std::shared_ptr<HostDriveCore> core, UniqueFd fd,
                                       HostFileOptions options);
// A file opened for reading whose first bytes were read ahead: reads within
// them need no call to the host; anything else opens the file for real (the
// same device and inode, or the read fails).
std::unique_ptr<OpenFile> MakeAheadFile(std::shared_ptr<HostDriveCore> core,
                                        const HostReadAhead::Head& head, std::string rel,
                                        std::string parentRel);

}  // namespace machine
