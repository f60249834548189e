#include "app/signal_cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace kestrum::app::signal_cleanup {

namespace {

constexpr std::array<int, 4> kEnding = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr size_t kPathMax = 4096;
constexpr int kMaxDepth = 16;

// Written before the handlers go in; the handler reads them only.
char gFolder[kPathMax] = {};
struct sigaction gPrevious[NSIG] = {};
bool gInstalled[NSIG] = {};

// The kernel's record of getdents64: inode (8 bytes), offset (8), record
// length (2), type (1), then the name with its terminating zero.
constexpr size_t kReclenAt = 16;
constexpr size_t kNameAt = 19;

// Removes everything inside the open directory `fd`, with only calls that
// are safe in a signal handler (no allocation, no stdio). Symbolic links are
// removed, never followed.
void EmptyDirectory(int fd, int depth) {
  alignas(8) char buffer[2048];
  // Removing entries while reading may hide some from the listing: read again
  // from the start until a pass removes nothing.
  for (int pass = 0; pass < 64; ++pass) {
    bool removed = false;
    lseek(fd, 0, SEEK_SET);
    for (;;) {
      const long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
      if (got <= 0) break;
      for (long at = 0; at < got;) {
        unsigned short reclen = 0;
        std::memcpy(&reclen, buffer + at + kReclenAt, sizeof reclen);
        const char* name = buffer + at + kNameAt;
        if (reclen == 0) break;
        at += reclen;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (unlinkat(fd, name, 0) == 0) {
          removed = true;
          continue;
        }
        if (depth >= kMaxDepth) continue;
        const int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        EmptyDirectory(sub, depth + 1);
        close(sub);
        if (unlinkat(fd, name, AT_REMOVEDIR) == 0) removed = true;
      }
    }
    if (!removed) return;
  }
}

void OnEndingSignal(int sig) {
  const int savedErrno = errno;
  if (gFolder[0] != '\0') {
    const int fd = open(gFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      EmptyDirectory(fd, 0);
      close(fd);
    }
    rmdir(gFolder);
    gFolder[0] = '\0';
  }
  sigaction(sig, &gPrevious[sig], nullptr);
  gInstalled[sig] = false;
  raise(sig);
  errno = savedErrno;
}

}  // namespace

void RemoveOnSignal(const std::string& folder) {
  Forget();
  if (folder.empty() || folder.size() >= kPathMax) return;
  std::memcpy(gFolder, folder.c_str(), folder.size() + 1);
  for (int sig : kEnding) {
    // A signal the process was started to ignore (nohup, a background job
    // of a script) stays ignored.
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int other : kEnding) sigaddset(&action.sa_mask, other);
    if (sigaction(sig, &action, &gPrevious[sig]) == 0) gInstalled[sig] = true;
  }
}

void Forget() {
  for (int sig : kEnding) {
    if (!gInstalled[sig]) continue;
    sigaction(sig, &gPrevious[sig], nullptr);
    gInstalled[sig] = false;
  }
  gFolder[0] = '\0';
}

}  // namespace kestrum::app::signal_cleanup
