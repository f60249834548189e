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

// The command is on the PATH.
bool ToolAvailable(const std::string& tool);
// Running in CI (CI=true), where a missing tool is a failure, not a skip.
bool InCi();

}  // namespace kestrum::test

// Skips the test when `tool` is not installed; in CI that fails it instead.
#define KESTRUM_REQUIRE_TOOL(tool)                                             \
  do {                                                                         \
    if (!kestrum::test::ToolAvailable(tool)) {                                 \
      if (kestrum::test::InCi()) FAIL() << (tool) << " is not installed (CI)"; \
      GTEST_SKIP() << (tool) << " is not installed";                           \
    }                                                                          \
  } while (0)
