#pragma once
// The terminal as keyboard and mouse: reads standard input without blocking,
// decodes escape sequences and mouse reports, and waits for input when asked.
// Raw mode and mouse reporting are switched on by the terminal presenter.
#include <chrono>
#include <string>
#include <vector>

#include "machine/input/event_source.h"

namespace machine {

class TerminalInput final : public EventSource {
 public:
  // Reads whatever is pending and appends the decoded events.
  void ReadPending(std::vector<TerminalEvent>& events) override;
  // Waits until input arrives, a signal interrupts, or `timeoutMs` passes
  // (shorter while an escape sequence is incomplete).
  void Wait(int timeoutMs) override;
  // Standard input reached its end: no key will ever come from it.
  bool Closed() const override { return closed_; }

 private:
  void Decode(std::vector<TerminalEvent>& events, bool final);
  std::string pending_;
  bool closed_ = false;
  std::chrono::steady_clock::time_point lastByte_{};
};

}  // namespace machine
