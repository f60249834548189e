#pragma once
// The names of an open host folder, straight from getdents64: readdir would
// only add a copy and a call to learn the descriptor's flags.
#include <dirent.h>
#include <errno.h>
#include <unistd.h>

#include "machine/core/host_calls.h"

namespace machine {

// Calls `each(name, type)` for every name in the folder open as `fd` but "."
// and "..", with the type the listing gives (DT_REG, DT_DIR, ..., or
// DT_UNKNOWN). Returns 0, or the errno of a listing call that failed.
template <typename Each>
int ForEachFolderName(int fd, Each&& each) {
  alignas(8) char buffer[32768];
  while (true) {
    const ssize_t n = host_calls::Counted(::getdents64(fd, buffer, sizeof buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    for (ssize_t at = 0; at < n;) {
      const auto* d = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += d->d_reclen;
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      each(name, d->d_type);
    }
  }
}

}  // namespace machine
