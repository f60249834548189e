#pragma once
// The --keys input script: user actions separated by blanks. An action is a
// key (a printable character, a key name, 0xHHHH), Ctrl-Break, or a mouse
// click "click:BUTTONS[:COL:ROW]". A leading "~" makes it an action for the
// program's non-waiting checks, "~ACTION@N" at the N-th such check.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

struct ScriptAction {
  enum class Kind { kKey, kCtrlBreak, kClick };
  Kind kind = Kind::kKey;
  uint16_t code = 0;    // kKey
  uint8_t buttons = 0;  // kClick: mouse_button bits
  int column = 0;       // kClick: 1-based; 0 = where the pointer is
  int row = 0;
  bool atCheck = false;  // "~": taken at a non-waiting check
  int checks = 1;        // "~ACTION@N": at the N-th check since the previous action
  std::string text;      // as written, for messages

  bool operator==(const ScriptAction&) const = default;
};

// Throws HostError(64) naming the action for anything it does not understand.
std::vector<ScriptAction> ParseKeyScript(std::string_view script);

}  // namespace machine
