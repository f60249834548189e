/*
 * Checks the measured run time and its wording against the machine's simulated clock. Each case
 * sets a time of day, marks the start, lets the clock advance and calls ElapsedTimeText. That call
 * has to follow the sleep, as the test reads both ElapsedSeconds and ElapsedText after it.
 */
#include <gtest/gtest.h>

#include "system/timing.h"
#include "tests/support/test_machine.h"

namespace kestrum {
namespace {

struct ElapsedCase {
  uint8_t startHour, startMinute, startSecond;
  uint32_t elapsedMs;
  double seconds;
  const char* text;
};

class ElapsedTime : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(ElapsedTime, SecondsAndWords) {
  const ElapsedCase& c = GetParam();
  test::TestMachine tm;
  tm.config.settings.clock =
      machine::ClockStart{1995, 6, 5, c.startHour, c.startMinute, c.startSecond};
  machine::Machine& m = tm.Start();
  // The timing state is global and outlives a case, so it is cleared before the new start is
  // marked.
  ResetTimingState();
  MarkStartTime();
  m.clock().Sleep(c.elapsedMs);
  ElapsedTimeText();
  EXPECT_NEAR(ElapsedSeconds, c.seconds, 0.005);
  EXPECT_EQ(ElapsedText, c.text);
}

// The 18:10 case runs from second 65400 of the day to 66000, past 65536, where a 16-bit count
// would wrap.
INSTANTIATE_TEST_SUITE_P(
    Timing, ElapsedTime,
    ::testing::Values(ElapsedCase{12, 0, 0, 500, 0.5, "less than a second."},
                      ElapsedCase{12, 0, 0, 5300, 5.3, "0 minutes and 5 seconds."},
                      ElapsedCase{12, 0, 0, 125000, 125, "2 minutes and 5 seconds."},
                      // The rounded seconds carry into the minutes.
                      ElapsedCase{12, 0, 0, 119600, 119.6, "2 minutes and 0 seconds."},
                      ElapsedCase{12, 0, 0, 59500, 59.5, "1 minutes and 0 seconds."},
                      ElapsedCase{18, 10, 0, 600000, 600, "10 minutes and 0 seconds."},
                      // 1234 minutes: only the first three digits are shown.
                      ElapsedCase{0, 0, 0, 74040000, 74040, "123 minutes and 0 seconds."},
                      // Across midnight the real time is counted.
                      ElapsedCase{23, 59, 50, 20000, 20, "0 minutes and 20 seconds."}));

}  // namespace
}  // namespace kestrum
