/*
 * Copies a byte vector into an anonymous memory file, seals it and hands the descriptor to a
 * read-only ImageFile.
 */
#include "machine/disk/memory_image.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "machine/core/host_error.h"

namespace machine {

std::shared_ptr<ImageFile> MemoryImageFile(const std::vector<uint8_t>& bytes,
                                           const std::string& name) {
  const int fd = ::memfd_create("kestrum-image", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  // Takes the error as a value, because close may change errno before the message is built.
  auto fail = [&name, fd](int error) {
    if (fd >= 0) ::close(fd);
    return HostError(host_status::kDataError,
                     "cannot hold the disk image " + name + " in memory: " + std::strerror(error));
  };
  if (fd < 0) throw fail(errno);
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes sets no errno and would repeat forever, so it is reported as lack of
    // space.
    if (n <= 0) throw fail(n < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(n);
  }
  // Sealing has to follow the copy, since F_SEAL_WRITE refuses writes from then on; F_SEAL_SEAL
  // keeps the set of seals as it is.
  if (::fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
    throw fail(errno);
  }
  return std::make_shared<ImageFile>(fd, name);
}

}  // namespace machine
