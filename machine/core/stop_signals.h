#pragma once
// SIGINT, SIGTERM and SIGHUP during a run: the signal asks the run to stop at
// its next check (the program's next look at the keyboard, or its next wait),
// where nothing is half done, so that the run can still write what it owes
// (its screen files, its record) before the process ends by that signal. A
// second signal of the kind ends the process at once.
#include <string>

#include "machine/core/host_error.h"

namespace machine::stop_signals {

// From now on the three signals are caught, except those the process was
// started to ignore (nohup). Handlers installed later chain to ours.
void Catch();
// The signal caught since Catch, or 0.
int Caught();
// Throws Stopped when a signal was caught (once: the stop is under way).
void CheckPoint();
// Puts back the handling the signals had before Catch and, when one was
// caught, ends the process by it as that handling would (a shell shows
// 128 + its number). Returns only when none was caught.
void EndByCaught();
// "SIGTERM" for 15.
std::string Name(int sig);

}  // namespace machine::stop_signals

namespace machine {

// The run was asked to stop by a signal: status 128 + the signal's number.
class Stopped : public HostError {
 public:
  explicit Stopped(int sig)
      : HostError(128 + sig, "stopped by " + stop_signals::Name(sig)), signal_(sig) {}
  int signal() const { return signal_; }

 private:
  int signal_;
};

}  // namespace machine
