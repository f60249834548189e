/*
 * Walks a Linux tree with direct system calls and counts files, opens, signature matches and the
 * calls themselves. FloorWalk opens the root and WalkDir recurses, passing one FloorResult down by
 * reference. WalkDir owns the descriptor it is given and closes it when the listing ends, so a
 * parent's stays open while its subfolders are walked.
 */
#include "floor_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace bench {

namespace {

bool Matches(int fd, const uint8_t* head, ssize_t got, off_t size, FloorResult& result) {
  if (got < 3 || head[0] != 0xE9) return false;
  const uint32_t d = head[1] | (head[2] << 8);
  // The accepted range is 2251 to 2499, which also keeps the probe inside the file: size 3300 and
  // d 1000 give 2300, and the probe is read at 1007.
  const off_t distance = size - static_cast<off_t>(d);
  if (distance <= 2250 || distance >= 2500) return false;
  uint8_t probe[4];
  ++result.hostCalls;
  if (::pread(fd, probe, 4, static_cast<off_t>(d) + 7) != 4) return false;
  return probe[0] == 0x90 && probe[1] == 0x51 && probe[2] == 0xBE && probe[3] == 0x01;
}

// Counts each call to the host.
template <typename T>
T Call(FloorResult& result, T value) {
  // The system call has already run by now, as the argument for value; its result passes through
  // unchanged.
  ++result.hostCalls;
  return value;
}

// The names straight from getdents64, as the program's drive lists them.
void WalkDir(int dirFd, FloorResult& result) {
  alignas(8) char buffer[32768];
  while (true) {
    const ssize_t n = Call(result, ::getdents64(dirFd, buffer, sizeof buffer));
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      // Skips the folder itself and its parent, which would recurse without end, and with them
      // other names that start with a dot.
      if (entry->d_name[0] == '.') continue;
      struct stat st;
      if (Call(result, ::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW)) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        const int sub = Call(result, ::openat(dirFd, entry->d_name, O_RDONLY | O_DIRECTORY));
        if (sub >= 0) WalkDir(sub, result);
        continue;
      }
      if (!S_ISREG(st.st_mode)) continue;
      ++result.files;
      if (st.st_size < 100) continue;
      const int fd = Call(result, ::openat(dirFd, entry->d_name, O_RDONLY));
      if (fd < 0) continue;
      uint8_t head[30];
      const ssize_t got = Call(result, ::read(fd, head, sizeof head));
      ++result.opened;
      if (Matches(fd, head, got, st.st_size, result)) ++result.matches;
      Call(result, ::close(fd));
    }
  }
  Call(result, ::close(dirFd));
}

}  // namespace

FloorResult FloorWalk(const std::string& root) {
  FloorResult result;
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  ++result.hostCalls;
  if (fd >= 0) WalkDir(fd, result);
  return result;
}

}  // namespace bench
