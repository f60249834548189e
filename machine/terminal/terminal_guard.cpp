#include "machine/terminal/terminal_guard.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace machine::terminal_guard {

namespace {

constexpr std::array<int, 9> kFatal = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGSEGV,
                                       SIGBUS, SIGFPE, SIGILL,  SIGABRT};
constexpr size_t kSeqMax = 256;

// Everything the handlers touch is plain static data written before they are
// installed; the handlers use only async-signal-safe calls.
struct State {
  termios saved{};
  termios program{};
  bool haveProgram = false;
  char leave[kSeqMax] = {};
  size_t leaveLen = 0;
  char enter[kSeqMax] = {};
  size_t enterLen = 0;
  struct sigaction previous[NSIG] = {};
  bool installed[NSIG] = {};
};

State gState;
std::atomic<bool> gEngaged{false};
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gResumed = 0;
volatile sig_atomic_t gRetakePending = 0;
volatile sig_atomic_t gSuspending = 0;
volatile sig_atomic_t gContinuedEarly = 0;
bool gAtExit = false;

void WriteAll(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(STDOUT_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// The terminal's modes, set even when the shell has already taken the
// terminal back (a stop of the whole job reaches the shell first): with
// SIGTTOU blocked that is allowed instead of stopping the process in the
// middle of its handler.
void SetModes(const termios& modes) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &old);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &modes);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

bool Foreground() {
  return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

void RestoreModes() {
  WriteAll(gState.leave, gState.leaveLen);
  tcflush(STDIN_FILENO, TCIFLUSH);
  SetModes(gState.saved);
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  if (sigaction(sig, &action, &gState.previous[sig]) == 0) gState.installed[sig] = true;
}

void Uninstall(int sig) {
  if (!gState.installed[sig]) return;
  sigaction(sig, &gState.previous[sig], nullptr);
  gState.installed[sig] = false;
}

void OnFatal(int sig) {
  const int savedErrno = errno;
  if (gEngaged.exchange(false)) RestoreModes();
  // Chain: the handler that was there before (often the default, which ends
  // the process) gets the signal next.
  sigaction(sig, &gState.previous[sig], nullptr);
  gState.installed[sig] = false;
  raise(sig);
  errno = savedErrno;
}

// Back from a stop: the terminal is taken again once the process is in the
// foreground (a job continued in the background waits for "fg").
void Retake() {
  if (!Foreground()) {
    gRetakePending = 1;
    return;
  }
  gRetakePending = 0;
  if (gState.haveProgram) SetModes(gState.program);
  WriteAll(gState.enter, gState.enterLen);
  gResumed = 1;
  gResized = 1;
}

void OnSuspend(int) {
  const int savedErrno = errno;
  gSuspending = 1;
  gContinuedEarly = 0;
  if (gEngaged.load()) RestoreModes();
  struct sigaction ours {
  }, stop{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  // A continue that came while the modes were being restored (the shell saw
  // another process of the job stop first) has already happened: stopping
  // now would wait for one that never comes.
  if (!gContinuedEarly) raise(SIGTSTP);  // stops here until SIGCONT
  sigaction(SIGTSTP, &ours, nullptr);
  gSuspending = 0;
  if (gEngaged.load()) Retake();
  errno = savedErrno;
}

// A stop that did not come through SIGTSTP (SIGSTOP) left the modes alone,
// but the shell may have changed them meanwhile.
void OnContinue(int) {
  const int savedErrno = errno;
  if (gSuspending) {
    gContinuedEarly = 1;  // OnSuspend takes the terminal back itself
  } else if (gEngaged.load()) {
    Retake();
  }
  errno = savedErrno;
}

void OnResize(int) {
  gResized = 1;
}

void CopySequence(const std::string& from, char* to, size_t& length) {
  length = from.size() < kSeqMax ? from.size() : kSeqMax - 1;
  std::memcpy(to, from.data(), length);
}

void AtExit() {
  Release();
}

}  // namespace

void Engage(const std::string& leave, const std::string& enter) {
  if (gEngaged.load()) return;
  tcgetattr(STDIN_FILENO, &gState.saved);
  CopySequence(leave, gState.leave, gState.leaveLen);
  CopySequence(enter, gState.enter, gState.enterLen);
  gState.haveProgram = false;
  for (int sig : kFatal) Install(sig, OnFatal);
  Install(SIGTSTP, OnSuspend);
  Install(SIGCONT, OnContinue);
  Install(SIGWINCH, OnResize);
  if (!gAtExit) {
    std::atexit(AtExit);
    gAtExit = true;
  }
  gEngaged = true;
}

void CaptureProgramMode() {
  if (tcgetattr(STDIN_FILENO, &gState.program) == 0) gState.haveProgram = true;
}

void Release(bool modesRestored) {
  if (!gEngaged.exchange(false)) return;
  if (modesRestored) {
    tcflush(STDIN_FILENO, TCIFLUSH);
    SetModes(gState.saved);
  } else {
    RestoreModes();
  }
  for (int sig : kFatal) Uninstall(sig);
  Uninstall(SIGTSTP);
  Uninstall(SIGCONT);
  Uninstall(SIGWINCH);
}

void DrainInput() {
  tcflush(STDIN_FILENO, TCIFLUSH);
}

bool AwayFromTerminal() {
  if (gRetakePending && gEngaged.load()) Retake();
  return gRetakePending != 0;
}

bool TakeResized() {
  const bool was = gResized != 0;
  gResized = 0;
  return was;
}

bool TakeResumed() {
  if (gRetakePending && gEngaged.load()) Retake();
  const bool was = gResumed != 0;
  gResumed = 0;
  return was;
}

}  // namespace machine::terminal_guard
