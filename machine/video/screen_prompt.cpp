#include "machine/video/screen_prompt.h"

#include <algorithm>
#include <optional>

#include "machine/video/screen_files.h"

namespace machine {

namespace {

constexpr int kColumns = 80, kRows = 25;

struct Box {
  int top, left, bottom, right;
  int Area() const { return (bottom - top) * (right - left); }
};

// Single- and double-line frame characters of code page 437.
bool IsHorizontal(uint8_t c) {
  return c == 0xC4 || c == 0xCD;
}
bool IsVertical(uint8_t c) {
  return c == 0xB3 || c == 0xBA;
}
bool IsTopLeft(uint8_t c) {
  return c == 0xDA || c == 0xC9 || c == 0xD5 || c == 0xD6;
}
bool IsTopRight(uint8_t c) {
  return c == 0xBF || c == 0xBB || c == 0xB8 || c == 0xB7;
}
bool IsBottomLeft(uint8_t c) {
  return c == 0xC0 || c == 0xC8 || c == 0xD4 || c == 0xD3;
}
bool IsBottomRight(uint8_t c) {
  return c == 0xD9 || c == 0xBC || c == 0xBE || c == 0xBD;
}

uint8_t At(const uint8_t* cells, int row, int col) {
  return cells[(row * kColumns + col) * 2];
}

// Blanks, shades, line-drawing and block characters: decoration, not words.
bool IsDecoration(uint8_t c) {
  return c == ' ' || c == 0 || (c >= 0xB0 && c <= 0xDF);
}

// A row's words: the row between its first and last character that is not
// decoration, as UTF-8; empty when the row holds none.
std::string RowWords(const uint8_t* cells, int row) {
  int first = 0, last = kColumns - 1;
  while (first <= last && IsDecoration(At(cells, row, first))) ++first;
  while (last >= first && IsDecoration(At(cells, row, last))) --last;
  return first > last ? std::string() : RowText(cells, row, first, last);
}

// A frame's top edge may carry a caption (" Waiting for a key "), so any
// characters are allowed between the corners; the left edge must be a line.
std::optional<Box> BoxAt(const uint8_t* cells, int top, int left) {
  int right = left + 1;
  while (right < kColumns && !IsTopRight(At(cells, top, right))) ++right;
  if (right >= kColumns || right == left + 1) return std::nullopt;
  int bottom = top + 1;
  while (bottom < kRows && IsVertical(At(cells, bottom, left))) ++bottom;
  if (bottom >= kRows || bottom == top + 1 || !IsBottomLeft(At(cells, bottom, left))) {
    return std::nullopt;
  }
  if (!IsBottomRight(At(cells, bottom, right))) return std::nullopt;
  for (int r = top + 1; r < bottom; ++r) {
    if (!IsVertical(At(cells, r, right))) return std::nullopt;
  }
  bool lined = false;
  for (int c = left + 1; c < right; ++c) lined = lined || IsHorizontal(At(cells, top, c));
  if (!lined) return std::nullopt;
  return Box{top, left, bottom, right};
}

std::string BoxText(const uint8_t* cells, const Box& box) {
  std::string text;
  for (int r = box.top + 1; r < box.bottom; ++r) {
    const std::string line = RowText(cells, r, box.left + 1, box.right - 1);
    if (line.empty()) continue;
    if (!text.empty()) text += ' ';
    text += line;
  }
  return text;
}

}  // namespace

std::string ScreenPrompt(const uint8_t* cells, int cursorRow) {
  std::optional<Box> best;
  std::string bestText;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      if (!IsTopLeft(At(cells, r, c))) continue;
      const std::optional<Box> box = BoxAt(cells, r, c);
      if (!box) continue;
      std::string text = BoxText(cells, *box);
      if (text.empty()) continue;
      if (!best || box->Area() <= best->Area()) {
        best = box;
        bestText = std::move(text);
      }
    }
  }
  if (best) return bestText;
  // The cursor's row, else the nearest row above it: a question written as
  // the last line of a message block leaves the cursor on the row below.
  for (int r = std::min(cursorRow, kRows - 1); r >= 0; --r) {
    std::string line = RowWords(cells, r);
    if (!line.empty()) return line;
  }
  for (int r = 0; r < kRows; ++r) {
    std::string line = RowWords(cells, r);
    if (!line.empty()) return line;
  }
  return {};
}

}  // namespace machine
