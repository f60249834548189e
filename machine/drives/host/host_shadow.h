#pragma once
// The changed copy of a host file opened for writing: DOS changes the file in
// place, and a run cut off half-way through its changes (a header written but
// the file not yet cut, blocks half moved) would leave a mix of old and new.
// The changes go to an unnamed copy in the same folder instead, and the
// copy takes the file's place in one rename when the file is closed. Until
// then the file is the old one, whole; a copy never put in place vanishes
// with the process.
#include <string>

#include "machine/dos/dos_error.h"
#include "machine/drives/host/host_sandbox.h"

namespace machine {

class HostShadow {
 public:
  // A copy of the open file `original` (at `rel` below the drive's root) to
  // change; invalid() when the host cannot make one (a file system without
  // unnamed files, a file the user may not read), and the file is then
  // changed in place.
  HostShadow(const HostSandbox& sandbox, const std::string& rel, int original);
  bool valid() const { return copy_.valid(); }
  int fd() const { return copy_.get(); }

  // Puts the copy in the file's place. It has had the file's permissions
  // and stored attribute byte from the start; its stamp is as the caller
  // left it.
  DosResult Publish();
  // The copy's descriptor, for going on with the file it has become.
  UniqueFd Take() { return std::move(copy_); }

 private:
  UniqueFd dir_;
  std::string leaf_;
  UniqueFd copy_;
};

}  // namespace machine
