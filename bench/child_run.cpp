/*
 * Starts a child by fork, either a program or a function, and turns its end into a Measure. The
 * clock starts before the fork; the parent then reads the child's captured output to its end, if
 * there is a pipe, and only after that waits for the child and takes its resource usage. Setup
 * failures in the parent throw, while a program that cannot be started shows up as exit status
 * 127.
 */
#include "child_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace bench {

namespace {

std::string DrainPipe(int fd) {
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

Measure Wait(pid_t pid, int outFd, std::chrono::steady_clock::time_point start) {
  Measure m;
  // The pipe is emptied before the wait: a child with more output than the pipe holds would block
  // in its write and never exit.
  if (outFd >= 0) m.output = DrainPipe(outFd);
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) < 0) throw std::runtime_error("wait4 failed");
  m.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.userSeconds = static_cast<double>(usage.ru_utime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
  m.sysSeconds = static_cast<double>(usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
  // Linux gives this in kilobytes. The usage also covers descendants the child has waited for:
  // their processor times are added, but the peak is that of the largest single process, not a
  // sum.
  m.peakRssKb = usage.ru_maxrss;
  // A child ended by SIGTERM (15) gives 143, as a shell would report it.
  m.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return m;
}

[[noreturn]] void Exec(const std::vector<std::string>& argv, const std::string& errPath) {
  if (!errPath.empty()) {
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) ::dup2(err, 2);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  std::perror(args[0]);
  ::_exit(127);
}

}  // namespace

Measure RunProgram(const std::vector<std::string>& argv, const std::string& errPath) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(pipeFds[1], 1);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    // With an empty standard input the child cannot wait for keys or take input meant for the
    // parent.
    const int in = ::open("/dev/null", O_RDONLY);
    if (in >= 0) ::dup2(in, 0);
    Exec(argv, errPath);
  }
  ::close(pipeFds[1]);
  return Wait(pid, pipeFds[0], start);
}

Measure RunInPlace(const std::vector<std::string>& argv, const std::string& errPath) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) Exec(argv, errPath);
  return Wait(pid, -1, start);
}

Measure RunFunction(const std::function<std::string()>& fn) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(pipeFds[0]);
    const std::string out = fn();
    size_t done = 0;
    while (done < out.size()) {
      // A write to a pipe may take only part of the data, so the loop goes on from what was
      // accepted.
      const ssize_t n = ::write(pipeFds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  return Wait(pid, pipeFds[0], start);
}

}  // namespace bench
