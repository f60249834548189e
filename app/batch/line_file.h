#pragma once
// A JSON Lines output that takes each line whole or not at all: a line that
// a failing write (a full disk, a file size limit) cuts short is taken back
// again, so that a regular file always ends with its last whole line and a
// reader that splits it at line ends never meets half a record.
#include <string>

namespace kestrum::batch {

class LineFile {
 public:
  // `fd` stays the caller's; -1 writes nowhere.
  explicit LineFile(int fd) : fd_(fd) {}
  // Writes `line` and a line end; false, with the host's reason in `error`,
  // when it could not be written whole (then nothing of it stays in a
  // regular file).
  bool Write(const std::string& line, std::string& error);

 private:
  int fd_;
};

}  // namespace kestrum::batch
