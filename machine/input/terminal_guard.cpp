/*
 * Puts the terminal back in order when the process ends, dies by a signal or is suspended, and
 * takes it over again on resume. Engage saves the modes and installs the handlers;
 * CaptureProgramMode must come after it, since Engage clears the captured modes. gEngaged decides
 * who restores: whoever switches it to false does so, once. Resize and resume only set flags,
 * which the program collects with the Take functions.
 */
#include "machine/input/terminal_guard.h"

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

// The leave sequence goes first, and TCSADRAIN waits until it has been sent before the modes
// change. The flush drops unread input that the shell would otherwise receive as typed text.
void RestoreModes() {
  WriteAll(gState.leave, gState.leaveLen);
  tcflush(STDIN_FILENO, TCIFLUSH);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &gState.saved);
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Without SA_RESTART a signal interrupts a blocking read, so the main code gets to look at the
  // flags.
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
  // The signal is blocked while its own handler runs, so this one stays pending and reaches the
  // previous handler after the return.
  raise(sig);
  errno = savedErrno;
}

void Retake() {
  if (gState.haveProgram) tcsetattr(STDIN_FILENO, TCSADRAIN, &gState.program);
  WriteAll(gState.enter, gState.enterLen);
  gResumed = 1;
  // The window may have changed size while the process was stopped.
  gResized = 1;
}

void OnSuspend(int) {
  const int savedErrno = errno;
  if (gEngaged.load()) RestoreModes();
  struct sigaction ours {};
  sigaction(SIGTSTP, nullptr, &ours);
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  // SIGTSTP is blocked inside its handler; without this the raise below would not stop the process
  // here.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  sigaction(SIGTSTP, &ours, nullptr);
  if (gEngaged.load()) Retake();
  errno = savedErrno;
}

// A stop that did not come through SIGTSTP (SIGSTOP) left the modes alone,
// but the shell may have changed them meanwhile.
void OnContinue(int) {
  const int savedErrno = errno;
  if (gEngaged.load()) Retake();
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
  // A second call would save the program's own modes as the ones to restore.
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
  // Set last, so that a signal during the setup is only passed on and restores nothing.
  gEngaged = true;
}

void CaptureProgramMode() {
  if (tcgetattr(STDIN_FILENO, &gState.program) == 0) gState.haveProgram = true;
}

void Release(bool modesRestored) {
  // Makes a second call harmless, such as the one at exit after an explicit release.
  if (!gEngaged.exchange(false)) return;
  if (modesRestored) {
    tcflush(STDIN_FILENO, TCIFLUSH);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &gState.saved);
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

// Reading clears the flag, so several resizes between two calls count as one.
bool TakeResized() {
  const bool was = gResized != 0;
  gResized = 0;
  return was;
}

bool TakeResumed() {
  const bool was = gResumed != 0;
  gResumed = 0;
  return was;
}

}  // namespace machine::terminal_guard
