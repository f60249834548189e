#pragma once
// One folder of the floor walkers: its names from getdents64, each looked
// at, its files of 100 bytes or more opened, read and closed, its folders
// handed to `sub` by name.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "floor_walk.h"

namespace bench {

// Whether the file open as `fd`, whose first bytes are `head`, carries the
// signature (reading the probe bytes when the jump fits).
bool FloorMatches(int fd, const uint8_t* head, ssize_t got, off_t size, FloorResult& result);

// Lists the folder open as `dirFd`, reads its files, calls `sub(name)` for
// each folder in it, and closes it.
template <typename Sub>
void VisitFolder(int dirFd, FloorResult& result, Sub&& sub) {
  alignas(8) char buffer[32768];
  while (true) {
    const ssize_t n = ::getdents64(dirFd, buffer, sizeof buffer);
    ++result.hostCalls;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (entry->d_name[0] == '.') continue;
      struct stat st;
      ++result.hostCalls;
      if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        sub(entry->d_name);
        continue;
      }
      if (!S_ISREG(st.st_mode)) continue;
      ++result.files;
      if (st.st_size < 100) continue;
      ++result.hostCalls;
      const int fd = ::openat(dirFd, entry->d_name, O_RDONLY);
      if (fd < 0) continue;
      uint8_t head[30];
      ++result.hostCalls;
      const ssize_t got = ::read(fd, head, sizeof head);
      ++result.opened;
      if (FloorMatches(fd, head, got, st.st_size, result)) ++result.matches;
      ++result.hostCalls;
      ::close(fd);
    }
  }
  ++result.hostCalls;
  ::close(dirFd);
}

}  // namespace bench
