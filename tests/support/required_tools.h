#pragma once
// Test support: host tools a test cannot do without. A missing one fails the
// test in CI (CI set in the environment, to true or any value but 0 and false); elsewhere the test
// is skipped with a message that names the tool.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace kestrum::test {

// The names among `tools` that are not on PATH, separated by spaces.
std::string MissingTools(std::initializer_list<const char*> tools);
// Whether the environment says this is a CI run.
bool InCi();

}  // namespace kestrum::test

// Ends the current test when a tool is missing: a failure in CI, a skip that
// says so elsewhere. For test bodies and SetUp().
#define KESTRUM_REQUIRE_TOOLS(...)                                                      \
  do {                                                                                  \
    const std::string kestrumMissing = ::kestrum::test::MissingTools({__VA_ARGS__});    \
    if (!kestrumMissing.empty()) {                                                      \
      if (::kestrum::test::InCi()) GTEST_FAIL() << "not installed: " << kestrumMissing; \
      GTEST_SKIP() << "not installed: " << kestrumMissing                               \
                   << "; skipped outside CI, a failure in CI";                          \
    }                                                                                   \
  } while (false)
