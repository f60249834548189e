#pragma once
// The changed copy of a host file opened for writing: DOS changes the file in
// place, and a run cut off half-way through its changes (a header written but
// the file not yet cut, blocks half moved) would leave a mix of old and new.
// The changes go to an unnamed copy in the same folder instead, and the
// copy takes the file's place when the file is closed. Until then the file
// is the old one, whole; a copy never put in place vanishes with the
// process.
#include <sys/types.h>

#include <string>
#include <utility>

#include "machine/dos/dos_error.h"
#include "machine/drives/host/host_sandbox.h"

namespace machine {

class HostShadow {
 public:
  // A copy of the open file `original` (at `rel` below the drive's root) to
  // change; invalid() when the host cannot make one that stands for the
  // file (a file system without unnamed files, a file the user may not read,
  // an owner, ACL or attribute the copy cannot be given), and the file is
  // then changed in place.
  HostShadow(const HostSandbox& sandbox, const std::string& rel, int original);
  bool valid() const { return copy_.valid(); }
  int fd() const { return copy_.get(); }

  // Puts the copy in the file's place, only while the name still holds the
  // file that was opened. A name that another program has given another
  // file meanwhile (or taken away) keeps what it holds, and the copy is
  // kept beside it under a name of its own; `problem()` then tells the
  // host what happened, as it does for any other failure.
  DosResult Publish();
  const std::string& problem() const { return problem_; }
  // The copy's descriptor, for going on with the file it has become.
  UniqueFd Take() { return std::move(copy_); }

 private:
  DosResult Fail(int error, const std::string& what);
  // Gives the copy, linked as `passing`, a visible name of its own beside
  // the file; `why` says what became of the file.
  DosResult KeepBeside(const std::string& passing, const std::string& why);
  bool Ours(const std::string& name, std::pair<dev_t, ino_t> id) const;

  UniqueFd dir_;
  std::string leaf_;
  UniqueFd copy_;
  std::pair<dev_t, ino_t> originalId_{};
  std::pair<dev_t, ino_t> copyId_{};
  std::string problem_;
};

}  // namespace machine
