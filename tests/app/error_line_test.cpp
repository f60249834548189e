// The one line a host error gives on standard error: printed once, and a
// value of any length cut to a readable length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/kestrum_binary.h"
#include "tests/support/scan_test_support.h"
#include "tests/support/spine_support.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

TEST(ErrorLine, ScreenLogThatFailsDuringTheRunIsReportedOnce) {
  TempDir dir;
  dir.Write("c/SICK.COM", SignatureFile(1000, 2300));
  ASSERT_EQ(RunKestrum(dir, {"--headless", "/COMP"}).status, 0);  // the program file is placed
  // Room for the first snapshot (about 2.4 KB) only: the log fails at the
  // next wait, and again when the run ends.
  const BinaryRun run = RunKestrum(dir,
                                   {"--headless", "--drive", "C=" + dir.str() + "/c",
                                    "--screen-log", "log.txt", "--keys", "Enter n", "C:\\", "/R"},
                                   "trap '' XFSZ && ulimit -f 6");
  EXPECT_EQ(run.status, 74) << run.err;
  EXPECT_EQ(CountOf(run.err, "cannot write the screen log"), 1u) << run.err;
}

TEST(ErrorLine, LongValuesAreCutToAReadableLength) {
  TempDir dir;
  const std::string huge(100'000, 'v');
  const std::vector<std::vector<std::string>> cases = {
      {"--set", "display=" + huge},
      {"--set", huge + "=1"},
      {"--drive", "C" + huge},
      {"--drive", "C=" + dir.str() + "," + huge},
      {"--drive", "C=" + dir.str() + "/" + huge},
      {"--start", huge},
      {"--" + huge},
  };
  for (const auto& args : cases) {
    const BinaryRun run = RunKestrum(dir, args);
    SCOPED_TRACE(args[0] + " " + (args.size() > 1 ? args[1].substr(0, 20) : std::string()));
    EXPECT_GE(run.status, 64);
    EXPECT_EQ(run.err.rfind("kestrum: ", 0), 0u) << run.err.substr(0, 200);
    EXPECT_EQ(CountOf(run.err, "\n"), 1u);
    EXPECT_LT(run.err.size(), 400u) << run.err.substr(0, 400);
    EXPECT_NE(run.err.find(huge.substr(0, 3) + "..."), std::string::npos) << run.err.substr(0, 400);
  }
}

}  // namespace
}  // namespace kestrum::test
