// The asciicast recording: an event a change, with its time, that plays back
// to the screen it recorded.
#include "machine/video/cast_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/video/screen_files.h"
#include "tests/support/cast_replay.h"

namespace {

using machine::CastRecorder;
using machine::CursorState;

// An empty 80x25 text screen: 2000 cells of two bytes, the character and then its attribute, here
// a space in light grey on black.
std::vector<uint8_t> Blank() {
  std::vector<uint8_t> cells(4000);
  for (int i = 0; i < 2000; ++i) {
    cells[i * 2] = ' ';
    cells[i * 2 + 1] = 0x07;
  }
  return cells;
}

// Row and column count from 0. Row 24, column 75 starts at byte (24 * 80 + 75) * 2 = 3990, so
// "blink" ends exactly on the last byte, 3999. Nothing is clipped: longer text would run past the
// buffer.
void Write(std::vector<uint8_t>& cells, int row, int column, const std::string& text,
           uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t at = static_cast<size_t>((row * 80 + column) * 2) + i * 2;
    cells[at] = static_cast<uint8_t>(text[i]);
    cells[at + 1] = attr;
  }
}

TEST(CastRecorder, EachChangeIsAnEventThatPlaysBackToTheScreen) {
  CastRecorder cast(1000, 818000000);
  std::vector<uint8_t> cells = Blank();
  Write(cells, 0, 0, "\"quoted\" \\ back\x01\xB0\xDB", 0x1E);
  Write(cells, 24, 75, "blink", 0x9F);
  // The length is given because the text begins with a zero byte, which would otherwise end it.
  Write(cells, 12, 0, std::string("\x00\x7F", 2), 0xF0);
  cast.Frame(cells.data(), CursorState{5, 3, true}, 1000);
  cast.Frame(cells.data(), CursorState{5, 3, true}, 1100);  // nothing changed: no event
  Write(cells, 24, 0, "\xC9\xCD\xBB", 0x4E);
  cast.Frame(cells.data(), CursorState{5, 3, true}, 1250);
  cast.Frame(cells.data(), CursorState{0, 24, false}, 3000);  // the cursor alone moved
  cast.Frame(cells.data(), CursorState{0, 24, false}, 2000);  // a clock behind: same time

  const kestrum::test::Replay replay = kestrum::test::PlayCast(cast.Text());
  EXPECT_EQ(replay.width, 80);
  EXPECT_EQ(replay.height, 25);
  // Five frames leave three events, timed in seconds from the 1000 ms start: 1000, 1250 and 3000
  // become 0, 0.25 and 2. Doubles hold these values exactly, so plain equality works.
  EXPECT_EQ(replay.times, (std::vector<double>{0.0, 0.25, 2.0}));
  EXPECT_EQ(replay.ScreenText(), machine::ScreenTextOf(cells.data()));
  EXPECT_EQ(replay.ScreenAttrs(), machine::ScreenAttrsOf(cells.data()));
  EXPECT_EQ(replay.cursorRow, 24);
  EXPECT_EQ(replay.cursorColumn, 0);
  EXPECT_FALSE(replay.cursorVisible);
}

}  // namespace
