#include "app/batch/line_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrum::batch {

bool LineFile::Write(const std::string& line, std::string& error) {
  if (fd_ < 0) return true;
  struct stat st {};
  const bool regular = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
  // Where the line starts: the end for a file opened to append.
  const int flags = ::fcntl(fd_, F_GETFL);
  off_t start = -1;
  if (regular) start = flags >= 0 && (flags & O_APPEND) ? st.st_size : ::lseek(fd_, 0, SEEK_CUR);
  const std::string whole = line + '\n';
  size_t done = 0;
  int failure = 0;
  while (done < whole.size()) {
    const ssize_t n = ::write(fd_, whole.data() + done, whole.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (failure == 0) return true;
  if (done > 0 && regular && start >= 0) {
    // Taken back: the file ends with the line before.
    if (::ftruncate(fd_, start) == 0 && !(flags >= 0 && (flags & O_APPEND))) {
      ::lseek(fd_, start, SEEK_SET);
    }
  }
  error = std::strerror(failure);
  return false;
}

}  // namespace kestrum::batch
