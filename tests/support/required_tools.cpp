/*
 * Asks the shell which tools it can find and the environment whether this is a CI run, the two
 * answers KESTRUM_REQUIRE_TOOLS needs to choose between a failure and a skip.
 */
#include "tests/support/required_tools.h"

#include <cstdlib>

#include "tests/support/shell.h"

namespace kestrum::test {

std::string MissingTools(std::initializer_list<const char*> tools) {
  std::string missing;
  for (const char* tool : tools) {
    if (ShellStatus("command -v " + ShellQuote(tool) + " >/dev/null 2>&1") == 0) continue;
    if (!missing.empty()) missing += ' ';
    missing += tool;
  }
  return missing;
}

bool InCi() {
  const char* ci = std::getenv("CI");
  if (ci == nullptr) return false;
  const std::string value = ci;
  return !value.empty() && value != "0" && value != "false";
}

}  // namespace kestrum::test
