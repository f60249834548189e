/*
 * OnStop records the first signal in gCaught and returns. CheckPoint, called from ordinary code,
 * turns that into one Stopped exception, and EndByCaught later restores the saved handling and
 * raises the signal again.
 */
#include "machine/core/stop_signals.h"

#include <signal.h>
#include <string.h>

#include <array>

namespace machine::stop_signals {

namespace {

constexpr std::array<int, 3> kStopping = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t gCaught = 0;
volatile sig_atomic_t gThrown = 0;
// Indexed by signal number; an entry is meaningful only while gInstalled holds true for it.
struct sigaction gPrevious[NSIG] = {};
bool gInstalled[NSIG] = {};

void OnStop(int sig) {
  if (gCaught != 0) {
    // Asked twice: the process ends now, as it would have without us.
    sigaction(sig, &gPrevious[sig], nullptr);
    gInstalled[sig] = false;
    // Blocked while its handler runs, the signal stays pending until OnStop returns, then meets
    // the restored handling.
    raise(sig);
    return;
  }
  gCaught = sig;
}

void PutBack() {
  for (int sig : kStopping) {
    if (!gInstalled[sig]) continue;
    sigaction(sig, &gPrevious[sig], nullptr);
    gInstalled[sig] = false;
  }
}

}  // namespace

void Catch() {
  // Without this, a repeated Catch would save OnStop itself as the previous handler.
  PutBack();
  gCaught = 0;
  gThrown = 0;
  for (int sig : kStopping) {
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    for (int other : kStopping) sigaddset(&action.sa_mask, other);
    if (sigaction(sig, &action, &gPrevious[sig]) == 0) gInstalled[sig] = true;
  }
}

int Caught() {
  return gCaught;
}

void CheckPoint() {
  if (gCaught == 0 || gThrown != 0) return;
  // Set before throwing, so later checks during the wind-down pass quietly.
  gThrown = 1;
  throw Stopped(gCaught);
}

void EndByCaught() {
  const int sig = gCaught;
  PutBack();
  if (sig == 0) return;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  // A blocked signal would only stay pending after raise, and the process would run on.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  // A handler put back that does not end the process: end it as the default would.
  signal(sig, SIG_DFL);
  raise(sig);
}

std::string Name(int sig) {
  const char* name = sigabbrev_np(sig);
  return name ? std::string("SIG") + name : "signal " + std::to_string(sig);
}

}  // namespace machine::stop_signals
