// Console output in the kit window: characters at the cursor in KitAttr,
// control characters as a console treats them, scrolling at the last row.
#include <algorithm>
#include <cstring>
#include <string>

#include "machine/input/speaker.h"
#include "machine/kit/kit.h"
#include "machine/video/video.h"

namespace machine {

void Kit::Write(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto ch = static_cast<uint8_t>(text[i]);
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
        i += PutRun(text.substr(i));
        continue;
    }
    ++i;
  }
  SyncCursor();
  parts_.video.Tick();
}

void Kit::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

// The characters up to the next control character or the window's right
// edge, straight into the row's cells: the row is looked up once.
size_t Kit::PutRun(std::string_view text) {
  // The control characters Write acts on: 7, 8, 10 and 13.
  constexpr uint32_t kControls = (1u << 7) | (1u << 8) | (1u << 10) | (1u << 13);
  const auto room = static_cast<size_t>(WindowWidthCells() - curX_ + 1);
  const size_t limit = std::min(text.size(), room);
  uint8_t* const cells = CellAt(winX1_ + curX_ - 1, winY1_ + curY_ - 1);
  const uint8_t attr = kitAttr_;
  size_t n = 0;
  for (; n < limit; ++n) {
    const auto ch = static_cast<uint8_t>(text[n]);
    if (ch <= 13 && ((kControls >> ch) & 1u) != 0) break;
    cells[n * 2] = ch;
    cells[n * 2 + 1] = attr;
  }
  curX_ += static_cast<int>(n);
  if (n == room) {
    // Writing the last column wraps at once onto the next row.
    curX_ = 1;
    LineEnd(true);
  }
  return n;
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
  const auto bytes = static_cast<size_t>(WindowWidthCells()) * 2;
  for (int row = winY1_; row < winY2_; ++row) {
    std::memmove(CellAt(winX1_, row), CellAt(winX1_, row + 1), bytes);
  }
  uint8_t* last = CellAt(winX1_, winY2_);
  const uint8_t attr = kitAttr_;
  for (size_t i = 0; i < bytes; i += 2) {
    last[i] = ' ';
    last[i + 1] = attr;
  }
}

}  // namespace machine
