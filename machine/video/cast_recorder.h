#pragma once
// The whole run as an asciicast v2 recording (--record): a header line, then
// one event a screen change, each with its time on the machine's clock and
// the changed rows as UTF-8 text with colours in ANSI SGR sequences, so that
// `asciinema play` shows the run again in an 80x25 terminal.
#include <cstdint>
#include <string>
#include <vector>

#include "machine/video/presenter.h"

namespace machine {

class CastRecorder {
 public:
  // `startMs`: the clock's reading at time 0; `unixTime`: the header's timestamp.
  CastRecorder(uint64_t startMs, int64_t unixTime);
  // Records an event when the cells or the cursor differ from the last one.
  void Frame(const uint8_t* cells, const CursorState& cursor, uint64_t nowMs);
  // The recording so far: the header and every event, one JSON line each.
  std::string Text() const;

 private:
  uint64_t startMs_;
  int64_t unixTime_;
  std::vector<uint8_t> last_;  // the cells of the last event; empty before the first
  CursorState lastCursor_;
  double lastTime_ = 0;
  std::string events_;
};

// The 8 colours' SGR numbers in the attribute's order (blue is 1 there, 4 in SGR).
inline constexpr int kSgrColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace machine
