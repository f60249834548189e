/*
 * Gives the machine its date, time and millisecond counter in one of three modes. With a start
 * time the clock is virtual, and Sleep moves it forward without waiting. In fast mode Sleep adds
 * to an offset on top of the host clock; otherwise it really waits. Date and Time share NowBroken,
 * while NowMs has its own time base.
 */
#include "machine/core/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace machine {

namespace {

// Counts days from 1970-01-01. Years start in March here, so a leap day falls at the end and needs
// no special case: 1995-06-05 gives era 4, yoe 395, doy 96 and the result 9286.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Broken {
  int year, month, day, weekday, hour, minute, second, millis;
};

Broken Break(int64_t msSinceEpoch, bool local) {
  const std::time_t secs = static_cast<std::time_t>(msSinceEpoch / 1000);
  std::tm tm{};
  if (local) {
    localtime_r(&secs, &tm);
  } else {
    gmtime_r(&secs, &tm);
  }
  return Broken{
      tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday,
      tm.tm_hour,        tm.tm_min,     tm.tm_sec,  static_cast<int>(msSinceEpoch % 1000)};
}

int64_t HostMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The virtual clock counts in its own calendar (no time zone); the host
// clock, fast or not, reads local time as DOS would.
Broken NowBroken(bool isVirtual, int64_t epoch, uint64_t elapsed) {
  return isVirtual ? Break(epoch + static_cast<int64_t>(elapsed), false)
                   : Break(HostMs() + static_cast<int64_t>(elapsed), true);
}

}  // namespace

// A start time takes precedence: fast_ stays false when both are given.
Clock::Clock(const std::optional<ClockStart>& start, bool fast)
    : virtual_(start.has_value()), fast_(fast && !start) {
  if (start) {
    const int64_t days = DaysFromCivil(start->year, start->month, start->day);
    // Noon on 1995-06-05 becomes 802353600000; Break turns it back into the same fields with
    // gmtime_r, whatever the host's time zone.
    virtualEpochMs_ =
        ((days * 24 + start->hour) * 60 + start->minute) * 60000 + int64_t{start->second} * 1000;
  }
}

CalendarDate Clock::Date() const {
  const Broken b = NowBroken(virtual_, virtualEpochMs_, virtual_ ? virtualElapsedMs_ : skippedMs_);
  CalendarDate d;
  d.year = static_cast<uint16_t>(b.year);
  d.month = static_cast<uint8_t>(b.month);
  d.day = static_cast<uint8_t>(b.day);
  d.weekday = static_cast<uint8_t>(b.weekday);
  return d;
}

TimeOfDay Clock::Time() const {
  const Broken b = NowBroken(virtual_, virtualEpochMs_, virtual_ ? virtualElapsedMs_ : skippedMs_);
  TimeOfDay t;
  t.hour = static_cast<uint8_t>(b.hour);
  t.minute = static_cast<uint8_t>(b.minute);
  t.second = static_cast<uint8_t>(b.second);
  t.hundredths = static_cast<uint8_t>(b.millis / 10);
  return t;
}

uint64_t Clock::NowMs() const {
  if (virtual_) return virtualElapsedMs_;
  using namespace std::chrono;
  // steady_clock does not jump when the host's time is set, but its zero is arbitrary, so only
  // differences between readings have a meaning.
  return static_cast<uint64_t>(
             duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) +
         skippedMs_;
}

void Clock::Sleep(uint32_t milliseconds) {
  if (virtual_) {
    virtualElapsedMs_ += milliseconds;
  } else if (fast_) {
    skippedMs_ += milliseconds;
  } else if (milliseconds > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

}  // namespace machine
