#pragma once
// Opening host paths so that none leads outside a drive's directory: paths
// below the root are resolved one component at a time and never through a
// symbolic link. Callers hand in relative paths of host names joined by '/',
// with no "." or "..", that they built from directory listings.
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "machine/core/unique_fd.h"
#include "machine/core/write_gate.h"
#include "machine/dos/dos_error.h"

namespace machine {

class HostSandbox {
 public:
  // Throws HostError(66) when `hostPath` is not an existing directory.
  explicit HostSandbox(const std::string& hostPath);

  const std::string& RootPath() const { return rootReal_; }
  int RootFd() const { return root_.get(); }
  std::pair<dev_t, ino_t> RootId() const { return rootId_; }

  // Opens `rel` ("" is the root) beneath the root without following any
  // symbolic link on the way or at the end. Returns the descriptor or -errno.
  int Open(const std::string& rel, int flags, mode_t mode = 0) const;
  // The directory that holds `rel`, opened as Open does, and the last name.
  int OpenParent(const std::string& rel, std::string& leaf) const;
  // lstat of `rel` relative to the root (the root itself for "").
  int Stat(const std::string& rel, struct stat& st) const;

  // Where a symbolic link at `rel` leads: the link-free relative path of its
  // target when that exists inside the root, else nothing.
  std::optional<std::string> LinkTarget(const std::string& rel) const;

  // Whether the file system of device `dev` (the root's, or one mounted
  // below it) may keep the attribute bytes of users' extended attributes:
  // false once a read there was told it keeps none. Any thread.
  bool MayKeepAttribs(dev_t dev) const;
  void KeepsNoAttribs(dev_t dev) const;

 private:
  int OpenByComponents(const std::string& rel, int flags, mode_t mode) const;

  UniqueFd root_;
  std::string rootReal_;
  std::pair<dev_t, ino_t> rootId_{};
  // Read and cleared by the drive's worker threads too.
  mutable std::atomic<bool> haveOpenat2_{true};
  // Devices that keep no extended attributes, each as dev + 1; 0 is free.
  mutable std::array<std::atomic<uint64_t>, 4> noAttribs_{};
};

std::string JoinRel(const std::string& dir, const std::string& name);

// Host error numbers as DOS reports them. `missing` is the code for ENOENT
// (2 for a file, 3 for a path).
DosResult DosErrorOf(int err, DosResult missing = dos_error::kFileNotFound);

// Counts one change to the host drive, about to be made: kNone to go on,
// else the error that the failed change reports (EIO, or ENOSPC as DOS
// reports a full disk).
DosResult PassWriteGate();

}  // namespace machine
