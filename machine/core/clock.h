#pragma once
// The machine's clock: host time; host time on which a wait takes no real
// time but moves the clock on by its length ("fast"); or a virtual clock from
// a fixed start that only moves when the program waits.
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
  explicit Clock(const std::optional<ClockStart>& start, bool fast = false);
  bool IsVirtual() const { return virtual_; }
  // Waits take no real time (a fixed start or "fast").
  bool SkipsWaits() const { return virtual_ || fast_; }
  CalendarDate Date() const;
  TimeOfDay Time() const;
  // Milliseconds on a monotonic scale (virtual: advanced only by Sleep).
  uint64_t NowMs() const;
  // A wait: sleeps on the host clock, advances the fast and virtual ones.
  void Sleep(uint32_t milliseconds);

 private:
  bool virtual_;
  bool fast_ = false;
  uint64_t skippedMs_ = 0;      // fast: the waits' lengths, added to host time
  int64_t virtualEpochMs_ = 0;  // ms since 1970 of the virtual start
  uint64_t virtualElapsedMs_ = 0;
};

}  // namespace machine
