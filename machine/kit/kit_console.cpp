// Console output in the kit window: characters at the cursor in KitAttr,
// control characters as a console treats them, scrolling at the last row.
#include <string>

#include "machine/input/speaker.h"
#include "machine/kit/kit.h"
#include "machine/video/video.h"

namespace machine {

void Kit::Write(std::string_view text) {
  for (const char c : text) {
    const auto ch = static_cast<uint8_t>(c);
    switch (ch) {
      case 13:
        curX_ = 1;
        break;
      case 10:
        LineEnd();
        break;
      case 7:
        parts_.speaker.ToneOn(800);
        parts_.speaker.ToneOff();
        break;
      case 8:
        if (curX_ > 1) --curX_;  // moves back without rubbing out, as the console does
        break;
      default:
        PutChar(ch);
        break;
    }
  }
  SyncCursor();
  parts_.video.Tick();
}

void Kit::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void Kit::PutChar(uint8_t ch) {
  uint8_t* cell = CellAt(winX1_ + curX_ - 1, winY1_ + curY_ - 1);
  cell[0] = ch;
  cell[1] = kitAttr_;
  if (++curX_ > WindowWidthCells()) {
    // Writing the last column wraps at once onto the next row.
    curX_ = 1;
    LineEnd(true);
  }
}

// A finished console line goes to headless mode's output whole, as the program
// wrote it, however many rows the window wrapped it over.
void Kit::LineEnd(bool wrap) {
  const int row = winY1_ + curY_ - 1;
  for (int column = winX1_; column <= winX2_; ++column) {
    wrapped_.push_back(static_cast<char>(CellAt(column, row)[0]));
  }
  if (!wrap) FlushWrapped();
  if (curY_ >= WindowHeightCells()) {
    ScrollWindowUp();
  } else {
    ++curY_;
  }
}

// Prints the rows gathered for the console line, trimmed, and starts afresh.
void Kit::FlushWrapped() {
  if (wrapped_.empty()) return;
  std::string line = std::move(wrapped_);
  wrapped_.clear();
  const size_t end = line.find_last_not_of(std::string_view(" \0", 2));
  line.resize(end == std::string::npos ? 0 : end + 1);
  parts_.video.ConsoleLineFinished(line);
}

void Kit::ScrollWindowUp() {
  const int width = WindowWidthCells();
  for (int row = winY1_; row < winY2_; ++row) {
    uint8_t* to = CellAt(winX1_, row);
    const uint8_t* from = CellAt(winX1_, row + 1);
    for (int i = 0; i < width * 2; ++i) to[i] = from[i];
  }
  uint8_t* last = CellAt(winX1_, winY2_);
  for (int i = 0; i < width; ++i) {
    last[i * 2] = ' ';
    last[i * 2 + 1] = kitAttr_;
  }
}

}  // namespace machine
