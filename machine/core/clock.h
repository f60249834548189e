#pragma once
// The machine's clock: host time, or a virtual clock that only moves when the
// program waits, so that waits take no real time.
#include <cstdint>
#include <optional>

#include "machine/dos/dos_types.h"

namespace machine {

struct ClockStart {  // a virtual clock's start
  uint16_t year = 1995;
  uint8_t month = 6, day = 5, hour = 12, minute = 0, second = 0;
};

class Clock {
 public:
  explicit Clock(const std::optional<ClockStart>& start);
  bool IsVirtual() const { return virtual_; }
  DosDate Date() const;
  DosTime Time() const;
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
