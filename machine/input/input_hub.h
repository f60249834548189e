#pragma once
// Where keys and mouse actions come from (the input script of --keys, then the
// terminal) and where they go: keys into the BIOS keyboard buffer, mouse
// actions to the mouse driver, Ctrl-Break to INT 1Bh.
#include <memory>
#include <string>

namespace machine {

class Machine;

class InputHub {
 public:
  explicit InputHub(Machine& machine);
  ~InputHub();
  InputHub(const InputHub&) = delete;
  InputHub& operator=(const InputHub&) = delete;

  // A check for input that does not wait (a poll, or a step of a timed wait).
  void Poll();
  // The program waits without a time limit: returns once at least one key or
  // mouse action has been delivered. Headless with the script used up: throws
  // HostError(74) whose message says what the screen asks for.
  void WaitForEvent();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace machine
