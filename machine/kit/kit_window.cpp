// The kit window, its cursor and the current attribute.
#include <algorithm>
#include <cstring>

#include "machine/kit/kit.h"
#include "machine/video/video.h"

namespace machine {

static_assert(Kit::kColumns == Video::kColumns && Kit::kRows == Video::kRows);

Kit::Kit(KitParts parts) : parts_(parts) {}

// Replaces the low four bits and the blink bit but keeps the background: with 0x17 in force,
// colour 30 gives 0x0E, then 0x8E with blink, and the attribute becomes 0x9E.
void Kit::SetKitFore(uint8_t colour) {
  uint8_t fore = colour & 0x0F;
  if (colour > 15) fore |= 0x80;  // the blink bit rides on the foreground
  kitAttr_ = static_cast<uint8_t>((kitAttr_ & 0x70) | fore);
}

// The mask 0x8F keeps blink and foreground. Colour 9 loses its top bit and sets background 1.
void Kit::SetKitBack(uint8_t colour) {
  kitAttr_ = static_cast<uint8_t>((kitAttr_ & 0x8F) | ((colour & 0x07) << 4));
}

void Kit::SetKitWindow(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x2 > Video::kColumns || y2 > Video::kRows || x1 > x2 || y1 > y2) return;
  // Must come before the cursor moves: rows gathered from a wrapped line would otherwise run
  // together with text written at the new place.
  FlushWrapped();
  winX1_ = x1;
  winY1_ = y1;
  winX2_ = x2;
  winY2_ = y2;
  curX_ = 1;
  curY_ = 1;
  SyncCursor();
}

void Kit::GetKitWindow(int& x1, int& y1, int& x2, int& y2) const {
  x1 = winX1_;
  y1 = winY1_;
  x2 = winX2_;
  y2 = winY2_;
}

void Kit::MoveCursor(int x, int y) {
  if (x < 1 || y < 1 || x > WindowWidthCells() || y > WindowHeightCells()) return;
  FlushWrapped();
  curX_ = x;
  curY_ = y;
  SyncCursor();
}

int Kit::CursorColumn() const {
  return curX_;
}
int Kit::CursorRow() const {
  return curY_;
}

void Kit::ClearKitWindow() {
  FlushWrapped();
  for (int row = winY1_; row <= winY2_; ++row) {
    for (int column = winX1_; column <= winX2_; ++column) {
      uint8_t* cell = CellAt(column, row);
      cell[0] = ' ';
      cell[1] = kitAttr_;
    }
  }
  curX_ = 1;
  curY_ = 1;
  SyncCursor();
}

void Kit::ClearToLineEnd() {
  const int row = winY1_ + curY_ - 1;
  if (row < 1 || row > Video::kRows) return;
  // One look-up of video memory for the row, not one a cell: the console
  // clears its line for every file of a scan.
  uint8_t* const line = parts_.video.Cells() + (row - 1) * Video::kColumns * 2;
  const int first = std::max(winX1_ + curX_ - 1, 1);
  const int last = std::min(winX2_, Video::kColumns);
  if (first > last) return;
  // Four cells a store.
  const uint8_t blank[8] = {' ', kitAttr_, ' ', kitAttr_, ' ', kitAttr_, ' ', kitAttr_};
  uint8_t* cell = line + (first - 1) * 2;
  size_t bytes = static_cast<size_t>(last - first + 1) * 2;
  // A full row of 80 cells takes 20 stores and leaves no tail. A shorter rest is an even number of
  // bytes below eight, so the last copy still ends on a whole cell.
  for (; bytes >= sizeof blank; bytes -= sizeof blank, cell += sizeof blank) {
    std::memcpy(cell, blank, sizeof blank);
  }
  std::memcpy(cell, blank, bytes);
}

uint8_t* Kit::CellAt(int column, int row) {
  if (column < 1 || column > Video::kColumns || row < 1 || row > Video::kRows) return nullptr;
  return parts_.video.Cells() + ((row - 1) * Video::kColumns + (column - 1)) * 2;
}

// Window and cursor both count from 1, while the video side is given positions from 0, hence the
// 2: a window starting at column 10 with the cursor at 5 is screen column 14, passed as 13.
void Kit::SyncCursor() {
  parts_.video.SetCursorPosition(winX1_ + curX_ - 2, winY1_ + curY_ - 2);
}

}  // namespace machine
