#include "machine/drives/host/host_shadow.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "machine/core/host_calls.h"
#include "machine/drives/host/dos_attrib_xattr.h"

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

}  // namespace

HostShadow::HostShadow(const HostSandbox& sandbox, const std::string& rel, int original) {
  dir_ = UniqueFd(sandbox.OpenParent(rel, leaf_));
  if (!dir_.valid()) return;
  UniqueFd copy(
      host_calls::Counted(::openat(dir_.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600)));
  if (!copy.valid() || !CopyAll(original, copy.get())) return;
  struct stat st {};
  if (host_calls::Counted(::fstat(original, &st)) != 0 ||
      host_calls::Counted(::fchmod(copy.get(), st.st_mode & 07777)) != 0)
    return;
  if (::geteuid() == 0 && (st.st_uid != 0 || st.st_gid != 0) &&
      host_calls::Counted(::fchown(copy.get(), st.st_uid, st.st_gid)) != 0) {
    return;
  }
  if (const std::optional<uint8_t> kept = ReadDosAttribFd(original)) {
    if (!WriteDosAttrib(copy.get(), *kept)) return;
  }
  copy_ = std::move(copy);
}

DosResult HostShadow::Publish() {
  // On disk before it is given the name, as a replaced file should be.
  if (host_calls::Counted(::fdatasync(copy_.get())) != 0) return DosErrorOf(errno);
  // The unnamed copy gets a passing name beside the file, then the file's.
  const std::string passing = "." + leaf_ + ".kestrum-new";
  const std::string procPath = "/proc/self/fd/" + std::to_string(copy_.get());
  // The two calls are one change: only a kill in the instant between them
  // leaves the new bytes under the passing name, the old file whole.
  if (const DosResult r = PassWriteGate()) return r;
  host_calls::Counted(::unlinkat(dir_.get(), passing.c_str(), 0));
  if (host_calls::Counted(::linkat(AT_FDCWD, procPath.c_str(), dir_.get(), passing.c_str(),
                                   AT_SYMLINK_FOLLOW)) != 0) {
    return DosErrorOf(errno);
  }
  if (host_calls::Counted(::renameat(dir_.get(), passing.c_str(), dir_.get(), leaf_.c_str())) !=
      0) {
    const int err = errno;
    host_calls::Counted(::unlinkat(dir_.get(), passing.c_str(), 0));
    return DosErrorOf(err);
  }
  return dos_error::kNone;
}

}  // namespace machine
