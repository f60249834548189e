#include "machine/drives/host/host_shadow.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "machine/core/file_metadata.h"
#include "machine/core/host_calls.h"

namespace machine {

namespace {

bool CopyAll(int from, int to) {
  off_t in = 0, out = 0;
  for (;;) {
    const ssize_t n = host_calls::Counted(::copy_file_range(from, &in, to, &out, 1 << 20, 0));
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    break;
  }
  // A pair of file systems without the kernel's copy: read and write.
  char buffer[65536];
  for (;;) {
    const ssize_t n = host_calls::Counted(::pread(from, buffer, sizeof buffer, in));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w =
          host_calls::Counted(::pwrite(to, buffer + done, static_cast<size_t>(n - done), out));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
      out += w;
    }
    in += n;
  }
}

// Names tried for one file before giving up: the user's own files may hold
// the first few.
constexpr int kNamesTried = 64;

constexpr const char* kNotTheFile =
    "another program replaced, renamed or removed the file while DOS had it open, and what "
    "holds its name now is left as it is";

std::string Numbered(const std::string& name, int n) {
  return n == 0 ? name : name + "." + std::to_string(n);
}

}  // namespace

HostShadow::HostShadow(const HostSandbox& sandbox, const std::string& rel, int original) {
  dir_ = UniqueFd(sandbox.OpenParent(rel, leaf_));
  if (!dir_.valid()) return;
  struct stat st {};
  if (host_calls::Counted(::fstat(original, &st)) != 0) return;
  UniqueFd copy(
      host_calls::Counted(::openat(dir_.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600)));
  if (!copy.valid() || !CopyAll(original, copy.get())) return;
  std::string why;
  if (!CarryFileMetadata(original, st, copy.get(), why)) return;
  struct stat made {};
  if (host_calls::Counted(::fstat(copy.get(), &made)) != 0) return;
  originalId_ = {st.st_dev, st.st_ino};
  copyId_ = {made.st_dev, made.st_ino};
  copy_ = std::move(copy);
}

bool HostShadow::Ours(const std::string& name, std::pair<dev_t, ino_t> id) const {
  struct stat st {};
  return host_calls::Counted(::fstatat(dir_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW)) == 0 &&
         std::pair<dev_t, ino_t>{st.st_dev, st.st_ino} == id;
}

DosResult HostShadow::Fail(int error, const std::string& what) {
  problem_ = what + ": " + std::strerror(error);
  return DosErrorOf(error);
}

DosResult HostShadow::KeepBeside(const std::string& passing, const std::string& why) {
  // A name that says what it is, never one that is taken.
  const std::string kept = leaf_ + ".kestrum-changed";
  for (int n = 0; n < kNamesTried; ++n) {
    const std::string name = Numbered(kept, n);
    if (host_calls::Counted(::renameat2(dir_.get(), passing.c_str(), dir_.get(), name.c_str(),
                                        RENAME_NOREPLACE)) == 0) {
      problem_ = why + "; the changed copy is kept as " + name;
      return dos_error::kAccessDenied;
    }
    if (errno != EEXIST) break;
  }
  problem_ = why + "; the changed copy is kept as " + passing;
  return dos_error::kAccessDenied;
}

DosResult HostShadow::Publish() {
  problem_.clear();
  // On disk before it is given the name, as a replaced file should be.
  if (host_calls::Counted(::fdatasync(copy_.get())) != 0) {
    return Fail(errno, "the changed copy could not be written");
  }
  // The unnamed copy gets a passing name beside the file that no file has,
  // then trades places with the file.
  const std::string procPath = "/proc/self/fd/" + std::to_string(copy_.get());
  if (const DosResult r = PassWriteGate()) return r;
  std::string passing;
  for (int n = 0; n < kNamesTried && passing.empty(); ++n) {
    const std::string name = Numbered("." + leaf_ + ".kestrum-new", n);
    if (host_calls::Counted(::linkat(AT_FDCWD, procPath.c_str(), dir_.get(), name.c_str(),
                                     AT_SYMLINK_FOLLOW)) == 0) {
      passing = name;
    } else if (errno != EEXIST) {
      return Fail(errno, "the changed copy could not be named");
    }
  }
  if (passing.empty()) return Fail(EEXIST, "the changed copy could not be named");

  // Only the instant between the exchange and the removal of the old file
  // leaves anything for a kill to cut: the new file in place, the old one
  // under the passing name.
  if (host_calls::Counted(::renameat2(dir_.get(), passing.c_str(), dir_.get(), leaf_.c_str(),
                                      RENAME_EXCHANGE)) == 0) {
    if (Ours(passing, originalId_)) {
      if (host_calls::Counted(::unlinkat(dir_.get(), passing.c_str(), 0)) != 0) {
        problem_ = "the file's old bytes are left as " + passing + ": " + std::strerror(errno);
      }
      return dos_error::kNone;
    }
    // Another program put a file of its own under the name: it gets its
    // name back.
    if (host_calls::Counted(::renameat2(dir_.get(), passing.c_str(), dir_.get(), leaf_.c_str(),
                                        RENAME_EXCHANGE)) != 0) {
      return Fail(errno, "another program's file under the name is left as " + passing +
                             " and could not be put back");
    }
    return KeepBeside(passing, kNotTheFile);
  }
  int error = errno;
  if (error == ENOENT && Ours(passing, copyId_)) return KeepBeside(passing, kNotTheFile);
  if ((error == EINVAL || error == ENOSYS) && Ours(passing, copyId_)) {
    // A file system that cannot exchange two names: the file's identity is
    // checked just before the rename.
    if (!Ours(leaf_, originalId_)) return KeepBeside(passing, kNotTheFile);
    if (host_calls::Counted(::renameat(dir_.get(), passing.c_str(), dir_.get(), leaf_.c_str())) ==
        0) {
      return dos_error::kNone;
    }
    error = errno;
  }
  // The passing name is taken away again, as long as it is still the copy's.
  if (Ours(passing, copyId_)) host_calls::Counted(::unlinkat(dir_.get(), passing.c_str(), 0));
  return Fail(error, "the changed copy could not take the file's place");
}

}  // namespace machine
