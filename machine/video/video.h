#pragma once
// Text video memory and its presentation: the 80x25 cells at B800h (B000h in
// mode 7), the video BIOS cursor (INT 10h), and the presenter that shows the
// cells in the terminal or keeps them headless, plus the screen files.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "machine/video/presenter.h"

namespace machine {

class Memory;

struct VideoOptions {
  uint8_t mode = 3;       // the video mode at start: 7 mono, else colour text
  bool terminal = false;  // the presenter shows a terminal (else headless)
  std::string screenFile, screenAttrsFile, screenLogFile;  // empty: none
  std::string screenshotFile;  // --screenshot: the final screen as PNG; empty: none
  std::string recordFile;      // --record: the whole run as asciicast v2; empty: none
  // The machine clock's milliseconds, for the recording's times; empty: the
  // host's steady clock.
  std::function<uint64_t()> clockMs;
};

class Video {
 public:
  static constexpr int kColumns = 80, kRows = 25;
  // The cells live in `memory`; `presenter` shows them.
  Video(Memory& memory, VideoOptions options, std::unique_ptr<Presenter> presenter);
  ~Video();
  Video(const Video&) = delete;
  Video& operator=(const Video&) = delete;

  uint8_t Mode() const;
  uint16_t BaseSegment() const;  // B000h in mode 7, else B800h
  // The live cells in the machine's memory: character, attribute, 4000 bytes.
  uint8_t* Cells();
  const uint8_t* Cells() const;

  // Video BIOS cursor, 0-based column and row; shape as start and end scan line.
  void SetCursorPosition(int column, int row);
  void GetCursorPosition(int& column, int& row) const;
  void SetCursorShape(uint8_t startLine, uint8_t endLine);
  void GetCursorShape(uint8_t& startLine, uint8_t& endLine) const;
  // The hardware cursor as the screen shows it: hidden when the start line has
  // bit 5 set or lies below the end line.
  CursorState Cursor() const;

  // A chance to present: redraws changed cells at a bounded frame rate.
  void Tick();
  // The program starts to wait for a key: present now, and take a --screen-log
  // snapshot when the screen changed since the last one.
  void OnWait();
  // A timed wait of `milliseconds` starts: the snapshot and the recording's
  // frame as OnWait; the terminal gets the frame now when the wait lasts a
  // frame interval or more or a frame is due, else from the next Tick, at
  // most one frame interval later (the tones' millisecond waits would
  // otherwise draw a frame each).
  void OnTimedWait(uint32_t milliseconds);
  // Headless: a console line the program finished, code page 437 bytes.
  void ConsoleLineFinished(const std::string& line);
  // The screen as 25 lines of 80 characters, UTF-8, each ended by "\n".
  std::string ScreenText() const;
  // End of the session: final snapshot, --screen, --screen-attrs,
  // --screenshot and --record, terminal back.
  // Never throws: a file that cannot be written is reported on standard error
  // and kept in FinishError().
  void Finish();
  const std::string& FinishError() const;

  // Terminal mode: present now (after a resize or a resume, or in a wait).
  void Refresh();
  // The speaker's tone started: the terminal bell (headless: nothing).
  void Bell();
  bool Terminal() const;     // terminal mode, as opposed to headless
  bool Interactive() const;  // the terminal is taken and may be read
  bool Showing() const;      // the terminal shows the screen (large enough)

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace machine
