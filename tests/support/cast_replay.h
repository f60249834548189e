#pragma once
// Test support: an asciicast v2 recording played back into an 80x25 screen by
// a small terminal of the tests' own (cursor moves, erase, SGR colours), so
// that a recording can be compared with the screen files.
#include <cstdint>
#include <string>
#include <vector>

namespace kestrum::test {

struct Replay {
  int width = 0, height = 0;
  std::vector<double> times;   // each event's time
  std::vector<uint8_t> cells;  // character (code page 437) and attribute, 4000 bytes
  int cursorRow = 0, cursorColumn = 0;
  bool cursorVisible = true;
  std::string ScreenText() const;   // as a --screen file
  std::string ScreenAttrs() const;  // as a --screen-attrs file
};

// Plays the whole recording; throws std::runtime_error for anything that is
// not a well-formed asciicast v2 file or a sequence this terminal lacks.
Replay PlayCast(const std::string& cast);

}  // namespace kestrum::test
