#pragma once
// Test support: running host commands (the independent tools, tmux, the built
// binary) from tests.
#include <string>

namespace kestrum::test {

// The text quoted for /bin/sh as one word.
std::string ShellQuote(const std::string& text);
// Runs a command through /bin/sh; its exit status, or -1 when it did not exit.
int ShellStatus(const std::string& command);
// Runs a command and returns what it wrote on standard output.
std::string ShellCapture(const std::string& command);

}  // namespace kestrum::test
