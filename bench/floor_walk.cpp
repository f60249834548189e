#include "floor_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace bench {

namespace {

bool Matches(int fd, const uint8_t* head, ssize_t got, off_t size) {
  if (got < 3 || head[0] != 0xE9) return false;
  const uint32_t d = head[1] | (head[2] << 8);
  const off_t distance = size - static_cast<off_t>(d);
  if (distance <= 2250 || distance >= 2500) return false;
  uint8_t probe[4];
  if (::pread(fd, probe, 4, static_cast<off_t>(d) + 7) != 4) return false;
  return probe[0] == 0x90 && probe[1] == 0x51 && probe[2] == 0xBE && probe[3] == 0x01;
}

void WalkDir(int dirFd, FloorResult& result) {
  DIR* dir = ::fdopendir(dirFd);
  if (dir == nullptr) {
    ::close(dirFd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    struct stat st;
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      const int sub = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY);
      if (sub >= 0) WalkDir(sub, result);
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;
    ++result.files;
    if (st.st_size < 100) continue;
    const int fd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY);
    if (fd < 0) continue;
    uint8_t head[30];
    const ssize_t got = ::read(fd, head, sizeof head);
    ++result.opened;
    if (Matches(fd, head, got, st.st_size)) ++result.matches;
    ::close(fd);
  }
  ::closedir(dir);
}

}  // namespace

FloorResult FloorWalk(const std::string& root) {
  FloorResult result;
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) WalkDir(fd, result);
  return result;
}

}  // namespace bench
