/*
 * Drives a program in a terminal by running a separate tmux command through the shell for each
 * action. The constructor starts the server and stores the command prefix and session name that
 * the other methods build on. Sending keys or resizing does not wait for the program to react, so
 * a test calls WaitFor before it looks at the result. The destructor ends the server before the
 * folder with its socket is removed.
 */
#include "tests/support/tmux_support.h"

#include "tests/support/shell.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace kestrum::test {

namespace {

std::string Quote(const std::string& s) {
  return ShellQuote(s);
}
int Run(const std::string& command) {
  return ShellStatus(command);
}
std::string Capture(const std::string& command) {
  return ShellCapture(command);
}

}  // namespace

TmuxSession::TmuxSession(const std::string& command, int columns, int rows) {
  static int counter = 0;
  // The process id keeps parallel test processes apart, and the counter keeps sessions within one
  // process apart.
  name_ = "kestrum-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  // A private server whose socket lives in the session's own folder, so that
  // the test never touches the user's tmux and leaves no socket behind.
  tmux_ = "tmux -S " + Quote((dir_.path() / "socket").string());
  // -f /dev/null keeps the user's tmux configuration from changing how the session behaves.
  const std::string start = tmux_ + " -f /dev/null new-session -d -s " + name_ + " -x " +
                            std::to_string(columns) + " -y " + std::to_string(rows) + " " +
                            Quote("TERM=xterm-256color " + command);
  if (Run(start) != 0) throw std::runtime_error("tmux did not start: " + start);
  // The pane stays after its program ends, so the last screen can still be read.
  Run(tmux_ + " set-option -t " + name_ + " remain-on-exit on >/dev/null 2>&1");
}

TmuxSession::~TmuxSession() {
  Run(tmux_ + " kill-server >/dev/null 2>&1");
}

bool TmuxSession::AlternateScreen() const {
  // The quotes stop the shell from taking # as the start of a comment. The answer ends in a
  // newline, so only its first character is compared.
  return Capture(tmux_ + " display-message -p -t " + name_ + " '#{alternate_on}'").rfind("1", 0) ==
         0;
}

std::string TmuxSession::Pane() const {
  return Capture(tmux_ + " capture-pane -p -t " + name_);
}

std::string TmuxSession::PaneWithColours() const {
  return Capture(tmux_ + " capture-pane -p -e -t " + name_);
}

bool TmuxSession::WaitFor(const std::string& text, int timeoutMs) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // A timeout of 0 returns false without looking at the pane. The text has to fit on one row,
  // since rows are separated by newlines.
  while (std::chrono::steady_clock::now() < until) {
    if (Pane().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void TmuxSession::PipeOutput(const std::string& file) const {
  // Quoted twice because two shells read it: the inner quotes are for the one tmux starts for cat,
  // the outer for the one that runs tmux.
  Run(tmux_ + " pipe-pane -o -t " + name_ + " " + Quote("cat >> " + Quote(file)));
}

void TmuxSession::SendKeys(const std::string& key) const {
  Run(tmux_ + " send-keys -t " + name_ + " " + Quote(key));
}

void TmuxSession::SendBytes(const std::string& bytes) const {
  std::string hex;
  char buf[4];
  for (unsigned char c : bytes) {
    // Each byte becomes a space and two hex digits, which with the terminating null fills `buf`
    // exactly. Escape, [ and M become " 1b 5b 4d".
    std::snprintf(buf, sizeof buf, " %02x", c);
    hex += buf;
  }
  Run(tmux_ + " send-keys -t " + name_ + " -H" + hex);
}

void TmuxSession::Resize(int columns, int rows) const {
  Run(tmux_ + " resize-window -t " + name_ + " -x " + std::to_string(columns) + " -y " +
      std::to_string(rows));
}

}  // namespace kestrum::test
