#pragma once
// A file of a host directory drive opened by DOS: a descriptor, its own
// position, and the stamp DOS sets for the close.
#include <memory>
#include <optional>
#include <string>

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
};

struct HostFileOptions {
  bool writable = false;     // opened for writing
  bool throughLink = false;  // reached through a symbolic link: never changed
  std::string parentRel;     // the folder whose listing shows the file
};

std::unique_ptr<OpenFile> MakeHostFile(std::shared_ptr<HostDriveCore> core, UniqueFd fd,
                                       HostFileOptions options);

}  // namespace machine
