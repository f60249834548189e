#pragma once
// One thing the terminal reported: a key, Ctrl-Break, or a mouse report.
#include <cstdint>

namespace machine {

struct TerminalEvent {
  enum class Kind { kKey, kCtrlBreak, kMousePress, kMouseRelease, kMouseMove };
  Kind kind = Kind::kKey;
  uint16_t code = 0;   // kKey: scan code x 256 + character
  uint8_t button = 0;  // press/release: mouse_button bit; release 0 = all buttons
  int column = 0;      // mouse: 1-based text cell
  int row = 0;

  bool operator==(const TerminalEvent&) const = default;
};

}  // namespace machine
