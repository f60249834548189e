// Direct video memory, waits, the speaker and the adapter's identity.
#include <algorithm>

#include "machine/core/clock.h"
#include "machine/input/speaker.h"
#include "machine/kit/kit.h"
#include "machine/video/video.h"

namespace machine {

namespace {
constexpr long kCells = Video::kColumns * Video::kRows;

// Index of the cell i places after (col, row) in row-major order; the text
// runs on over row ends as video memory does.
int CellIndex(int row, int col, int i) {
  return (row - 1) * Video::kColumns + (col - 1) + i;
}
}  // namespace

// Nothing is clipped at row ends, but a write never leaves the 4000 bytes of
// the screen: cells beyond either end are dropped.
void Kit::DirectWrite(std::string_view text, int row, int col, uint8_t attr) {
  const long first = CellIndex(row, col, 0);
  const long from = std::max(0L, -first);
  const long to = std::min(static_cast<long>(text.size()), kCells - first);
  uint8_t* cells = parts_.video.Cells();
  for (long i = from; i < to; ++i) {
    cells[(first + i) * 2] = static_cast<uint8_t>(text[static_cast<size_t>(i)]);
    cells[(first + i) * 2 + 1] = attr;
  }
}

void Kit::DirectAttr(int count, int row, int col, uint8_t attr) {
  const long first = CellIndex(row, col, 0);
  const long from = std::max(0L, -first);
  const long to = std::min(static_cast<long>(count), kCells - first);
  uint8_t* cells = parts_.video.Cells();
  for (long i = from; i < to; ++i) cells[(first + i) * 2 + 1] = attr;
}

uint16_t Kit::ReadCell(int row, int col) const {
  const int index = CellIndex(row, col, 0);
  if (index < 0 || index >= kCells) return 0;
  const uint8_t* cells = parts_.video.Cells();
  return static_cast<uint16_t>((cells[index * 2] << 8) | cells[index * 2 + 1]);
}

// A timed wait: the presenter is told once as it starts (screen log), then
// the time passes in short steps so that a terminal keeps getting frames,
// the last one included: a frame a short wait left undrawn comes at its end.
void Kit::WaitMs(uint32_t milliseconds) {
  if (milliseconds == 0) return;
  keyChecked_ = false;  // after a wait, a click test is a check of its own
  parts_.video.OnTimedWait(milliseconds);
  constexpr uint32_t kStepMs = 50;
  while (milliseconds > 0) {
    const uint32_t step = milliseconds < kStepMs ? milliseconds : kStepMs;
    parts_.clock.Sleep(step);
    milliseconds -= step;
    parts_.video.Tick();
  }
}

void Kit::ToneOn(uint32_t hertz) {
  if (hertz <= 18) return;  // below the timer's lowest divisor the PC cannot sound
  parts_.speaker.ToneOn(hertz);
}

void Kit::ToneOff() {
  parts_.speaker.ToneOff();
}

uint8_t Kit::VideoMode() const {
  return parts_.video.Mode();
}
uint8_t Kit::DisplayType() const {
  return static_cast<uint8_t>(parts_.displayType);
}

}  // namespace machine
