// The fast clock: host date and time, waits that take no real time but move
// the clock on by their length, the same program output as on the host clock,
// and a run a signal still ends.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "machine/core/clock.h"
#include "tests/support/required_tools.h"
#include "tests/support/shell.h"
#include "tests/support/spine_support.h"
#include "tests/support/tmux_support.h"

namespace {

using kestrum::test::TempDir;
using kestrum::test::TestMachine;

int64_t LocalMsOfDay(std::chrono::system_clock::time_point at) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(at);
  std::tm tm{};
  localtime_r(&secs, &tm);
  return ((tm.tm_hour * 60 + tm.tm_min) * 60 + tm.tm_sec) * 1000LL;
}

int64_t ClockMsOfDay(const machine::Clock& clock) {
  const machine::TimeOfDay t = clock.Time();
  return ((t.hour * 60 + t.minute) * 60 + t.second) * 1000LL + t.hundredths * 10;
}

TEST(FastClock, StartsAtHostTimeAndAWaitMovesItOnWithoutTakingIt) {
  using namespace std::chrono;
  machine::Clock clock(std::nullopt, true);
  EXPECT_FALSE(clock.IsVirtual());
  EXPECT_TRUE(clock.SkipsWaits());
  constexpr int64_t kDay = 24 * 3600 * 1000LL;
  const auto near = [](int64_t a, int64_t b) {
    const int64_t d = (a - b + kDay) % kDay;
    return d < 3000 || d > kDay - 3000;
  };
  EXPECT_TRUE(near(ClockMsOfDay(clock), LocalMsOfDay(system_clock::now())));

  const uint64_t before = clock.NowMs();
  // An hour's wait: were it real, the test would run out of time.
  clock.Sleep(3600 * 1000);
  EXPECT_GE(clock.NowMs() - before, 3600 * 1000u);
  EXPECT_TRUE(near(ClockMsOfDay(clock), LocalMsOfDay(system_clock::now() + hours(1))));
  EXPECT_EQ(clock.Date().year, [] {
    const std::time_t secs = std::chrono::system_clock::to_time_t(system_clock::now() + hours(1));
    std::tm tm{};
    localtime_r(&secs, &tm);
    return tm.tm_year + 1900;
  }());
}

// A run on the host clock and the same run on the fast one: the timed box
// of a missing drive, and a scan whose carriers sound the rising tone.
TEST(FastClock, ProgramShowsWhatTheHostClockShows) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* keys;
  };
  for (const Case& c : {Case{"timed box", {"Q:\\"}, ""}, Case{"tones", {"C:\\"}, "n"}}) {
    SCOPED_TRACE(c.what);
    std::string console[2];
    for (const bool fast : {false, true}) {
      TestMachine tm;
      tm.config.settings.clock.reset();
      tm.config.settings.clockFast = fast;
      tm.cDrive.Write("A.COM", kestrum::test::SignatureFile());
      tm.cDrive.Write("SUB/B.COM", kestrum::test::SignatureFile(900));
      tm.cDrive.Write("SUB/C.COM", kestrum::test::PlainFile(400, 0xE9));
      const kestrum::test::ScanRun run = kestrum::test::RunScan(tm, c.args, c.keys);
      EXPECT_EQ(run.code, 0) << run.console;
      EXPECT_TRUE(tm.m().clock().SkipsWaits() == fast);
      console[fast] = run.console;
    }
    EXPECT_EQ(console[0], console[1]);
    if (c.args[0] == "C:\\") {
      EXPECT_NE(console[1].find("2 virus or inoculations found."), std::string::npos) << console[1];
    }
  }
}

// A headless run waits on the fast clock unless told otherwise.
TEST(FastClock, HeadlessDefaultsToFast) {
  for (const std::optional<bool> set : {std::optional<bool>{}, std::optional<bool>{false}}) {
    TestMachine tm;
    tm.config.settings.clock.reset();
    tm.config.settings.clockFast = set;
    EXPECT_EQ(tm.Start().clock().SkipsWaits(), !set);
  }
}

// The fast clock skips the program's timed waits, not a wait for the user:
// the question in a terminal still waits, and a signal ends the process.
TEST(FastClock, SignalEndsARunInTheTerminal) {
  KESTRUM_REQUIRE_TOOLS("tmux");
  TempDir dir;
  dir.Mkdir("prog");
  const std::string command = "sh -c 'echo PID=$$ > " + dir.str() + "/pid; exec " +
                              std::string(KESTRUM_BINARY) + " --set clock=fast --demo" +
                              " --program-drive Z=" + dir.str() + "/prog'; echo EXIT=$?; sleep 30";
  kestrum::test::TmuxSession tmux(command, 80, 25);
  ASSERT_TRUE(tmux.WaitFor("Show the report now [Y/N]?")) << tmux.Pane();
  const std::string pid = kestrum::test::ReadHostFile(dir.path() / "pid");
  ASSERT_EQ(pid.rfind("PID=", 0), 0u) << pid;
  ASSERT_EQ(kestrum::test::ShellStatus("kill -TERM " + pid.substr(4)), 0);
  EXPECT_TRUE(tmux.WaitFor("EXIT=143")) << tmux.Pane();
}

}  // namespace
