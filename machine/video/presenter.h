#pragma once
// What shows the screen: the terminal, or nothing at all (headless). The video
// layer owns the cells; a presenter only draws a copy of them when asked.
#include <cstdint>
#include <string>

namespace machine {

struct CursorState {
  int column = 0, row = 0;  // 0-based
  bool visible = true;
};

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Draws the 4000 bytes of cells (character, attribute) and the cursor.
  virtual void Present(const uint8_t* cells, const CursorState& cursor) = 0;
  // A console line the program finished, already UTF-8 and trimmed.
  virtual void ConsoleLine(const std::string& utf8) = 0;
  virtual void Bell() = 0;
  // The screen is shown (terminal started and large enough).
  virtual bool Showing() const = 0;
  // The presenter took the terminal and input may be read from it.
  virtual bool Interactive() const = 0;
  // Gives the terminal back; the presenter is not used afterwards.
  virtual void Stop() = 0;
  // Console lines that could not be printed (standard output closed): what
  // was lost, for the message at the end; empty when nothing was.
  virtual std::string LostOutput() const { return {}; }
};

}  // namespace machine
