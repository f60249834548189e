#pragma once
// A child process with its standard output and standard error on pipes of
// their own, its standard input /dev/null, its own working folder, and
// further environment variables.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace kestrum::batch {

struct ChildProcess {
  pid_t pid = -1;
  int out = -1;  // reading end of its standard output (non-blocking)
  int err = -1;  // reading end of its standard error (non-blocking)
};

// The descriptor a child finds the file handed to it as.
inline constexpr int kInheritedFd = 3;

// Starts `argv` in `folder`, with `environment` over the batch's own, and
// the open file `inherited` (when not -1) as its descriptor kInheritedFd.
// Throws std::runtime_error, saying why, when it cannot be started.
ChildProcess StartChild(const std::vector<std::string>& argv, const std::string& folder,
                        const std::vector<std::pair<std::string, std::string>>& environment,
                        int inherited = -1);

struct ChildEnd {
  bool exited = false;
  int status = 0;      // the exit status when it exited
  int signal = 0;      // the signal that ended it otherwise
  long peakRssKb = 0;  // its peak resident memory
};

// Waits for the child to end.
ChildEnd WaitChild(pid_t pid);

}  // namespace kestrum::batch
