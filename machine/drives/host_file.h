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

#include "machine/dos/drive.h"
#include "machine/drives/dos_stamp.h"
#include "machine/drives/host_listing.h"
#include "machine/drives/host_sandbox.h"

namespace machine {

// What a host drive's files share with it; it lives as long as either does.
struct HostDriveCore {
  explicit HostDriveCore(const std::string& hostPath) : sandbox(hostPath), listings(sandbox) {}
  HostSandbox sandbox;
  HostListings listings;
  bool readOnly = false;
  // Counts the writes made through any of the drive's files, so that a
  // file's read-ahead never outlives a change the drive made.
  uint64_t writes = 0;

  // A file's changes go to a copy only while no other handle has it open
  // (DOS shows every handle a write at once): the open files by host
  // identity, and the copies pending, each with the call that puts it in
  // place at once.
  using FileId = std::pair<dev_t, ino_t>;
  std::map<FileId, int> openFiles;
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
};

std::unique_ptr<OpenFile> MakeHostFile(std::shared_ptr<HostDriveCore> core, UniqueFd fd,
                                       HostFileOptions options);

}  // namespace machine
