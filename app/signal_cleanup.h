#pragma once
// A folder of our own that must not outlive the run even when a signal ends
// it (a closed terminal, Ctrl-C in a shell, kill): the demo drive.
#include <string>

namespace kestrum::app::signal_cleanup {

// From now on SIGHUP, SIGINT, SIGQUIT and SIGTERM first remove the folder and
// its contents, then end the process as the signal would. Handlers installed
// later (the terminal's) chain to this one. One folder at a time.
void RemoveOnSignal(const std::string& folder);
// Back to the signals' previous handling; the folder is left alone.
void Forget();

}  // namespace kestrum::app::signal_cleanup
