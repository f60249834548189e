/*
 * Holds a drive's root folder open and reaches host files beneath it by relative path. The
 * constructor fixes the canonical root path, its descriptor and its device and inode, which the
 * other methods rely on. Opens go to the kernel's openat2 in one call, or component by component
 * where that call is not to be had. Two small atomic fields remember what the kernel and the file
 * systems cannot do, so that later calls need not ask again.
 */
#include "machine/drives/host/host_sandbox.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>

#include "machine/core/host_calls.h"
#include "machine/core/host_error.h"

namespace machine {

HostSandbox::HostSandbox(const std::string& hostPath) {
  char* real = ::realpath(hostPath.c_str(), nullptr);
  if (!real) throw HostError(host_status::kNoInput, "drive path does not exist: " + hostPath);
  rootReal_ = real;
  ::free(real);
  root_ =
      UniqueFd(host_calls::Counted(::open(rootReal_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
  if (!root_.valid()) {
    throw HostError(host_status::kNoInput, "drive path is not a directory: " + hostPath);
  }
  // Path walks begin their list of folders seen with this identity, so that a link back to the
  // root is found to close a circle.
  struct stat st {};
  if (host_calls::Counted(::fstat(root_.get(), &st)) == 0) rootId_ = {st.st_dev, st.st_ino};
}

// An empty `dir` must add no slash: "/NAME" would be an absolute path, which the *at calls look up
// from the host's root instead of the drive's.
std::string JoinRel(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  std::string out;
  out.reserve(dir.size() + 1 + name.size());
  out.append(dir).append(1, '/').append(name);
  return out;
}

int HostSandbox::Open(const std::string& rel, int flags, mode_t mode) const {
  flags |= O_CLOEXEC | O_NOFOLLOW;
  const char* path = rel.empty() ? "." : rel.c_str();
  if (haveOpenat2_) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    // O_NOFOLLOW guards the last component only; these flags make the kernel refuse a link at any
    // component and any step above the root.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd =
        host_calls::Counted(::syscall(SYS_openat2, root_.get(), path, &how, sizeof how));
    if (fd >= 0) return static_cast<int>(fd);
    // Kernels without openat2 get the same walk by hand; a filter's EPERM
    // may also be the file system's own answer, which the walk then gives.
    if (errno == ENOSYS || errno == E2BIG) {
      // Cleared for good, so later opens go straight to the walk. EPERM leaves it set, since it
      // may concern this one file.
      haveOpenat2_ = false;
    } else if (errno != EPERM) {
      return -errno;
    }
  }
  return OpenByComponents(rel, flags, mode);
}

// Each folder is opened by one name inside the descriptor of the folder before it: for "A/B/F", A
// in the root, B in A, then F in B with the caller's flags. Those must already hold O_NOFOLLOW,
// which Open adds.
int HostSandbox::OpenByComponents(const std::string& rel, int flags, mode_t mode) const {
  UniqueFd dir(host_calls::Counted(::openat(root_.get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC)));
  if (!dir.valid()) return -errno;
  if (rel.empty()) {
    const int fd = host_calls::Counted(::openat(root_.get(), ".", flags, mode));
    return fd >= 0 ? fd : -errno;
  }
  size_t start = 0;
  while (true) {
    const size_t slash = rel.find('/', start);
    const std::string part =
        rel.substr(start, slash == std::string::npos ? rel.npos : slash - start);
    // Checked at every step, because openat itself would climb out through "..".
    if (part.empty() || part == "." || part == "..") return -ENOENT;
    if (slash == std::string::npos) {
      const int fd = host_calls::Counted(::openat(dir.get(), part.c_str(), flags, mode));
      return fd >= 0 ? fd : -errno;
    }
    UniqueFd next(host_calls::Counted(
        ::openat(dir.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
    if (!next.valid()) return -errno;
    dir = std::move(next);
    start = slash + 1;
  }
}

int HostSandbox::OpenParent(const std::string& rel, std::string& leaf) const {
  const size_t slash = rel.rfind('/');
  leaf = slash == std::string::npos ? rel : rel.substr(slash + 1);
  return Open(slash == std::string::npos ? std::string{} : rel.substr(0, slash),
              O_RDONLY | O_DIRECTORY);
}

bool HostSandbox::MayKeepAttribs(dev_t dev) const {
  const uint64_t mark = static_cast<uint64_t>(dev) + 1;
  for (const auto& slot : noAttribs_) {
    if (slot.load(std::memory_order_relaxed) == mark) return false;
  }
  return true;
}

void HostSandbox::KeepsNoAttribs(dev_t dev) const {
  const uint64_t mark = static_cast<uint64_t>(dev) + 1;
  for (auto& slot : noAttribs_) {
    uint64_t seen = 0;
    // A failed exchange puts the slot's value into `seen`, so a device that another thread has
    // just noted here is recognised and not stored twice.
    if (slot.compare_exchange_strong(seen, mark) || seen == mark) return;
  }
  // More such devices than slots: the others are asked as before.
}

int HostSandbox::Stat(const std::string& rel, struct stat& st) const {
  const int rc =
      rel.empty()
          ? host_calls::Counted(::fstat(root_.get(), &st))
          : host_calls::Counted(::fstatat(root_.get(), rel.c_str(), &st, AT_SYMLINK_NOFOLLOW));
  return rc == 0 ? 0 : -errno;
}

std::optional<std::string> HostSandbox::LinkTarget(const std::string& rel) const {
  std::unique_ptr<char, decltype(&::free)> real(
      ::realpath((rootReal_ + "/" + rel).c_str(), nullptr), &::free);
  if (!real) return std::nullopt;
  const std::string target = real.get();
  if (target == rootReal_) return std::string{};
  // The closing slash keeps a sibling out: with the root "/srv/c", "/srv/c2/X" does not match,
  // while "/srv/c/G/X" gives "G/X".
  const std::string prefix = rootReal_ == "/" ? "/" : rootReal_ + "/";
  if (target.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return target.substr(prefix.size());
}

DosResult DosErrorOf(int err, DosResult missing) {
  switch (err) {
    case 0:
      return dos_error::kNone;
    case ENOENT:
      return missing;
    case ENOTDIR:
      return dos_error::kPathNotFound;
    case EROFS:
      return dos_error::kWriteProtect;
    case EMFILE:
    case ENFILE:
      return dos_error::kTooManyOpenFiles;
    case ENOMEM:
      return dos_error::kInsufficientMemory;
    case EIO:
      return dos_error::kGeneralFailure;
    default:
      // EACCES, EPERM, EEXIST, ENOTEMPTY, ELOOP (a link met on the way), ...
      return dos_error::kAccessDenied;
  }
}

DosResult PassWriteGate() {
  switch (write_gate::Pass()) {
    case write_gate::Verdict::kGo:
      return dos_error::kNone;
    case write_gate::Verdict::kIoError:
      return DosErrorOf(EIO);
    case write_gate::Verdict::kDiskFull:
      // ENOSPC has no case in DosErrorOf, so a full disk comes out as kAccessDenied.
      return DosErrorOf(ENOSPC);
  }
  return dos_error::kNone;
}

}  // namespace machine
