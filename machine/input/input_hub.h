#pragma once
// Where keys and mouse actions come from (the input script of --keys, then the
// terminal) and where they go: keys into the BIOS keyboard buffer, mouse
// actions to the mouse driver, Ctrl-Break to INT 1Bh.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/input/answers.h"

namespace machine {

class EventSource;
class Interrupts;
class Memory;
class Mouse;
class Video;

// The devices the input goes to.
struct InputTargets {
  Memory& memory;          // the BIOS keyboard buffer
  Interrupts& interrupts;  // INT 1Bh for Ctrl-Break
  Mouse& mouse;
  Video& video;  // shown or not, the bell, and what the screen asks for
};

class InputHub {
 public:
  // `script`: the input script as --keys gives it; `terminal`: null when
  // there is none (headless).
  InputHub(InputTargets targets, const std::string& script, std::unique_ptr<EventSource> terminal);
  ~InputHub();
  InputHub(const InputHub&) = delete;
  InputHub& operator=(const InputHub&) = delete;

  // Once the script is used up, the first of `answers` that covers the
  // screen is typed; `furtherDiskette` tells whether a diskette queue has
  // one more to put in.
  void SetAnswers(const std::vector<AnswerSpec>& answers, std::function<bool()> furtherDiskette);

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
