// What the run record says of a walk that did not run to its end.
#include "app/run_record.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>

#include <nlohmann/json.hpp>
#include <string>

namespace kestrum::app {
namespace {

// The run line of a recorder whose walk began, and ended as `end` makes it.
template <typename End>
nlohmann::json RunLine(End end) {
  FILE* file = ::tmpfile();
  EXPECT_NE(file, nullptr);
  {
    RunRecorder recorder(::fileno(file), nullptr, "C:\\");
    recorder.WalkBegins("C:\\");
    end(recorder);
  }
  std::string text(4096, '\0');
  ::rewind(file);
  text.resize(::fread(text.data(), 1, text.size(), file));
  ::fclose(file);
  return nlohmann::json::parse(text.substr(0, text.find('\n')));
}

TEST(RunRecord, AWalkEndedByTheStopOfASignalSaysSo) {
  // The signal made the program end its walk, with its counts.
  const nlohmann::json stopped = RunLine([](RunRecorder& r) {
    r.RunEnds(3002, 1);
    r.Finish(std::nullopt, 128 + SIGTERM, "stopped by SIGTERM", SIGTERM);
  });
  EXPECT_EQ(stopped["interrupted"], "signal") << stopped;
  EXPECT_EQ(stopped["files_processed"], 3002);
  EXPECT_EQ(stopped["signal"], "SIGTERM");
  // The signal came in the middle of the walk, before any counts.
  const nlohmann::json cut = RunLine(
      [](RunRecorder& r) { r.Finish(std::nullopt, 128 + SIGINT, "stopped by SIGINT", SIGINT); });
  EXPECT_EQ(cut["interrupted"], "signal") << cut;
  // The program itself ended the walk (a report medium it cannot use).
  const nlohmann::json halted = RunLine([](RunRecorder& r) {
    r.RunEnds(5, 0);
    r.Finish(0, 2, "");
  });
  EXPECT_EQ(halted["interrupted"], "halted") << halted;
  EXPECT_FALSE(halted.contains("signal"));
}

}  // namespace
}  // namespace kestrum::app
