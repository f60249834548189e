/*
 * Starts a child with posix_spawn and later collects how it ended. StartChild makes two pipes,
 * builds the argument and environment arrays, has the spawn attach the pipes to the child, and
 * returns the process id with both reading ends. The caller then owns these descriptors and has to
 * close them. It also has to call WaitChild for the id, or the ended child stays a zombie. The
 * pipes need reading while the child runs, since a full one blocks it.
 */
#include "app/batch/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kestrum::batch {

ChildProcess StartChild(const std::vector<std::string>& argv, const std::string& folder,
                        const std::vector<std::pair<std::string, std::string>>& environment) {
  int out[2];
  int err[2];
  // Close-on-exec keeps these ends out of other children: a writing end held there would keep the
  // reader from seeing end of file. The copies that dup2 makes in the child do not carry the flag
  // and stay open.
  if (::pipe2(out, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  if (::pipe2(err, O_CLOEXEC) != 0) {
    // Saved because close may change errno before the message is made.
    const int error = errno;
    ::close(out[0]);
    ::close(out[1]);
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(error));
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The parent's environment with the run's own variables in place.
  std::vector<std::string> variables;
  for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    // The '=' after the name keeps longer names apart: TMP replaces "TMP=/x" but not "TMPDIR=/x".
    for (const auto& [name, value] : environment) {
      replaced = replaced ||
                 (std::strncmp(*e, name.c_str(), name.size()) == 0 && (*e)[name.size()] == '=');
    }
    if (!replaced) env.push_back(*e);
  }
  // The pointers are taken only now that `variables` has stopped growing; a reallocation would
  // move the strings.
  for (std::string& v : variables) env.push_back(v.data());
  env.push_back(nullptr);

  // posix_spawn, not fork: the batch does not copy itself once per run.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The parent's handling of signals is its own: the child starts with the
  // defaults and nothing blocked.
  sigset_t defaults;
  sigemptyset(&defaults);
  // exec leaves an ignored signal ignored, and RunBatch ignores SIGPIPE.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&defaults, sig);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  // posix_spawn returns its error number, so the message is made from `failed`, not errno.
  const int failed = ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(out[1]);
  ::close(err[1]);
  if (failed != 0) {
    ::close(out[0]);
    ::close(err[0]);
    throw std::runtime_error("cannot run " + argv.front() + " in " + folder + ": " +
                             std::strerror(failed));
  }
  ::fcntl(out[0], F_SETFL, O_NONBLOCK);
  ::fcntl(err[0], F_SETFL, O_NONBLOCK);
  return ChildProcess{pid, out[0], err[0]};
}

// Blocks until the child ends, starting over when a signal interrupts it. Any other failure
// returns the default ChildEnd: not exited, signal 0.
ChildEnd WaitChild(pid_t pid) {
  ChildEnd end;
  int status = 0;
  struct rusage usage {};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return end;
  }
  end.peakRssKb = usage.ru_maxrss;
  if (WIFEXITED(status)) {
    end.exited = true;
    end.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
  }
  return end;
}

}  // namespace kestrum::batch
