/*
 * Runs a program with its output on two pipes and later collects how it ended. StartChild builds
 * the argument and environment arrays before vfork, because the child then borrows the parent's
 * memory. A step that fails in the child comes back through a shared variable and is thrown as an
 * exception. On success the caller holds the pid and both reading ends, and WaitChild reaps that
 * pid.
 */
#include "app/batch/child_process.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kestrum::batch {

ChildProcess StartChild(const std::vector<std::string>& argv, const std::string& folder,
                        const std::vector<std::pair<std::string, std::string>>& environment,
                        int inherited) {
  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  if (::pipe2(err, O_CLOEXEC) != 0) {
    // The closes may change errno, so the cause is kept first.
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
    for (const auto& [name, value] : environment) {
      // The '=' must follow the name directly: replacing TEMP drops TEMP=/x but keeps TEMPDIR=/x.
      replaced = replaced ||
                 (std::strncmp(*e, name.c_str(), name.size()) == 0 && (*e)[name.size()] == '=');
    }
    if (!replaced) env.push_back(*e);
  }
  // Pointers are taken only once the vector is full, as growth could move the strings.
  for (std::string& v : variables) env.push_back(v.data());
  env.push_back(nullptr);

  // vfork, not fork: the batch does not copy itself once per run. The child
  // only makes system calls until its exec. It ends with the batch (the
  // parent-death signal, checked against a batch already gone), starts
  // with the default handling of signals and nothing blocked.
  const char* folderName = folder.c_str();
  const pid_t parent = ::getpid();
  // The child writes this in the parent's memory; volatile makes the parent read it again after
  // vfork returns.
  volatile int childError = 0;
  sigset_t all, saved;
  // Blocked across vfork, so that no handler of the batch runs in the child before the handlers
  // are reset.
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &saved);
  const pid_t pid = ::vfork();
  if (pid == 0) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &byDefault, nullptr);
    int error = 0;
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) error = ESRCH;
    const int in = error == 0 ? ::open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
    if (error == 0 && (in < 0 || ::dup2(in, STDIN_FILENO) < 0)) error = errno;
    if (error == 0 && (::dup2(out[1], STDOUT_FILENO) < 0 || ::dup2(err[1], STDERR_FILENO) < 0))
      error = errno;
    if (error == 0 && inherited >= 0) {
      // dup2 onto the same number would leave close-on-exec set, so a descriptor already in place
      // has its flag cleared instead.
      if (inherited == kInheritedFd ? ::fcntl(inherited, F_SETFD, 0) != 0
                                    : ::dup2(inherited, kInheritedFd) < 0)
        error = errno;
    }
    if (error == 0 && ::chdir(folderName) != 0) error = errno;
    if (error == 0) {
      // A relative program path is resolved against `folder`, since chdir came first; execve does
      // not search PATH.
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::execve(args[0], args.data(), env.data());
      error = errno;
    }
    childError = error;
    ::_exit(127);
  }
  const int forkError = pid < 0 ? errno : 0;
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  int failed = pid < 0 ? forkError : childError;
  // The caller gets no pid on failure, so the ended child is reaped here and leaves no zombie.
  if (pid > 0 && failed != 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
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

ChildEnd WaitChild(pid_t pid) {
  ChildEnd end;
  int status = 0;
  struct rusage usage {};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    // On failure the defaults stand: not exited, signal 0.
    if (errno != EINTR) return end;
  }
  // Linux gives ru_maxrss in kilobytes.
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
