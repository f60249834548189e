#pragma once
// The machine's clock: host time, or a virtual clock that only moves when the
// program waits, so that waits take no real time.
#include <cstdint>
#include <optional>

namespace machine {

struct ClockStart {  // a virtual clock's start
  uint16_t year = 1995;
  uint8_t month = 6, day = 5, hour = 12, minute = 0, second = 0;
};

// A calendar date and a time of day as the clock reads them.
struct CalendarDate {
  uint16_t year = 1980;
  uint8_t month = 1, day = 1, weekday = 2;  // weekday 0 = Sunday
};
struct TimeOfDay {
  uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Clock {
 public:
  explicit Clock(const std::optional<ClockStart>& start);
  bool IsVirtual() const { return virtual_; }
  CalendarDate Date() const;
  TimeOfDay Time() const;
  // Milliseconds on a monotonic scale (virtual: advanced only by Sleep).
  uint64_t NowMs() const;
  // A wait: sleeps on the host clock, advances the virtual one.
  void Sleep(uint32_t milliseconds);

 private:
  bool virtual_;
  int64_t virtualEpochMs_ = 0;  // ms since 1970 of the virtual start
  uint64_t virtualElapsedMs_ = 0;
};

}  // namespace machine
