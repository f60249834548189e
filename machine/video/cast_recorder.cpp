/*
 * Turns successive screens into asciicast events, each holding only the rows that changed. Frame
 * compares the new cells and cursor with those of the last event, builds the escape text, stamps
 * it and appends it as a JSON line to events_. Text puts the header in front and can be called at
 * any point, since it changes nothing.
 */
#include "machine/video/cast_recorder.h"

#include <algorithm>
#include <cstdio>

#include "machine/core/cp437.h"
#include "machine/video/screen_png.h"

namespace machine {

namespace {

constexpr int kColumns = 80, kRows = 25;

// A JSON string's contents: quotes, backslashes and control characters escaped.
std::string JsonEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Taken as unsigned, so that UTF-8 bytes from 80h up are not mistaken for control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", byte);
      out += buffer;
    } else {
      out += c;
    }
  }
  return out;
}

// Foreground and background of an attribute as the terminal presenter shows
// them: the bright background stands for blink.
std::string Sgr(uint8_t attr) {
  const int fore = ForegroundOf(attr), back = BackgroundOf(attr);
  // Foreground 14 gives 90 + 3 = 93 and background 1 gives 40 + 4 = 44. The leading 0 in the
  // sequence clears what the previous cell set.
  const int f = (fore & 8 ? 90 : 30) + kSgrColour[fore & 7];
  const int b = (back & 8 ? 100 : 40) + kSgrColour[back & 7];
  return "\x1b[0;" + std::to_string(f) + ";" + std::to_string(b) + "m";
}

}  // namespace

CastRecorder::CastRecorder(uint64_t startMs, int64_t unixTime)
    : startMs_(startMs), unixTime_(unixTime) {}

void CastRecorder::Frame(const uint8_t* cells, const CursorState& cursor, uint64_t nowMs) {
  const bool first = last_.empty();
  const bool cursorMoved = first || cursor.column != lastCursor_.column ||
                           cursor.row != lastCursor_.row || cursor.visible != lastCursor_.visible;
  std::string out = first ? "\x1b[0m\x1b[2J" : "";
  // No attribute byte equals -1, so the first cell written always sets its colours. The value
  // carries over from row to row, because moving the cursor leaves the colours alone.
  int attr = -1;
  for (int row = 0; row < kRows; ++row) {
    const size_t at = static_cast<size_t>(row * kColumns * 2);
    if (!first && std::equal(cells + at, cells + at + kColumns * 2,
                             last_.begin() + static_cast<std::ptrdiff_t>(at))) {
      continue;
    }
    out += "\x1b[" + std::to_string(row + 1) + ";1H";
    for (int column = 0; column < kColumns; ++column) {
      const uint8_t ch = cells[at + static_cast<size_t>(column) * 2];
      const uint8_t a = cells[at + static_cast<size_t>(column) * 2 + 1];
      if (a != attr) {
        out += Sgr(a);
        attr = a;
      }
      cp437::AppendUtf8(out, cp437::ToUnicode(ch));
    }
  }
  // With no changed row, a moved, shown or hidden cursor still makes an event.
  if (out.empty() && !cursorMoved) return;
  out += "\x1b[" + std::to_string(cursor.row + 1) + ";" + std::to_string(cursor.column + 1) + "H";
  out += cursor.visible ? "\x1b[?25h" : "\x1b[?25l";
  double time = nowMs >= startMs_ ? static_cast<double>(nowMs - startMs_) / 1000.0 : 0.0;
  // Times never run backwards: a clock reading below the last event's repeats that event's time.
  if (time < lastTime_) time = lastTime_;
  lastTime_ = time;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%.6f", time);
  events_ += std::string("[") + stamp + ", \"o\", \"" + JsonEscaped(out) + "\"]\n";
  last_.assign(cells, cells + kColumns * kRows * 2);
  lastCursor_ = cursor;
}

std::string CastRecorder::Text() const {
  return "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": " +
         std::to_string(unixTime_) +
         ", \"title\": \"kestrum\", \"env\": {\"TERM\": \"xterm-256color\"}}\n" + events_;
}

}  // namespace machine
