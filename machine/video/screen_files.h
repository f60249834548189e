#pragma once
// The screen as text: the --screen and --screen-attrs files, the --screen-log
// snapshots, and files written whole or not at all.
#include <cstdint>
#include <string>

namespace machine {

// 25 lines of exactly 80 characters, each ended by "\n"; code page 437 glyphs
// in UTF-8, byte 00h as a space.
std::string ScreenTextOf(const uint8_t* cells);
// 25 lines of 80 two-digit upper-case hexadecimal attributes, each ended by "\n".
std::string ScreenAttrsOf(const uint8_t* cells);
// One row's characters as UTF-8, trailing blanks removed.
std::string RowText(const uint8_t* cells, int row, int firstColumn = 0, int lastColumn = 79);

// Writes `content` to a temporary file beside `path` and renames it into
// place; a symbolic link is kept and its file replaced, and a terminal, pipe
// or device is written as it is. Throws HostError(74) naming the file when
// that fails.
void WriteFileWhole(const std::string& path, const std::string& content);

// --screen-log: snapshots appended when the screen differs from the last one,
// separated by a line holding only a form feed.
class ScreenLog {
 public:
  // Starts the log for this session (the file is created or emptied).
  explicit ScreenLog(std::string path);
  // Appends when `force` or when the text differs from the last snapshot.
  // The first write that fails throws; the log then takes nothing more, so
  // that the failure is reported once.
  void Snapshot(const std::string& screenText, bool force = false);

 private:
  std::string path_;
  std::string last_;
  bool any_ = false;
  bool failed_ = false;
};

}  // namespace machine
