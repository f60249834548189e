#pragma once
// Drives a program in a detached tmux session: start it in a pane of a given
// size, read the pane back, send keys and raw bytes, resize.
#include <string>

#include "tests/support/test_machine.h"

namespace kestrum::test {

class TmuxSession {
 public:
  // Starts `command` (run by sh) in a new detached session of columns x rows,
  // on a server of its own that the destructor ends.
  TmuxSession(const std::string& command, int columns, int rows);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  std::string Pane() const;  // the visible pane, one line per row
  // The same with the colours and attributes as escape sequences (SGR).
  std::string PaneWithColours() const;
  // Polls the pane until it contains `text`; false after `timeoutMs`.
  bool WaitFor(const std::string& text, int timeoutMs = 10000) const;
  void SendKeys(const std::string& tmuxKeyName) const;  // "Enter", "y", "F1"
  void SendBytes(const std::string& bytes) const;       // raw, e.g. a mouse report
  void Resize(int columns, int rows) const;
  // From now on, everything the program writes to the pane is appended to
  // `file` as it comes (pipe-pane).
  void PipeOutput(const std::string& file) const;
  // Whether the pane shows the terminal's alternate screen.
  bool AlternateScreen() const;

 private:
  TempDir dir_;       // holds the server's socket
  std::string tmux_;  // the tmux command on that socket
  std::string name_;
};

}  // namespace kestrum::test
