#pragma once
// A live source of keys and mouse actions beside the input script: the
// terminal. The input hub reads it; the assembled machine supplies it.
#include <vector>

#include "machine/input/terminal_event.h"

namespace machine {

class EventSource {
 public:
  virtual ~EventSource() = default;
  // Reads whatever is pending and appends the decoded events.
  virtual void ReadPending(std::vector<TerminalEvent>& events) = 0;
  // Waits until input arrives, a signal interrupts, or `timeoutMs` passes.
  virtual void Wait(int timeoutMs) = 0;
  // No event will ever come from it again.
  virtual bool Closed() const = 0;
};

}  // namespace machine
