#include "system/timing.h"

#include <cmath>
#include <string>

#include "rtl/dos_calls.h"

namespace kestrum {

namespace {

constexpr double kSecondsPerDay = 86400.0;

// The DOS time of day in seconds since midnight, exact to the hundredth.
double SecondsSinceMidnight() {
  const rtl::Time t = rtl::GetTime();
  const long hundredths =
      ((static_cast<long>(t.hour) * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
  return static_cast<double>(hundredths) / 100.0;
}

// At most 3 characters, as the summary line has room for.
std::string Cut3(long value) {
  return std::to_string(value).substr(0, 3);
}

}  // namespace

void MarkStartTime() {
  StartMark = SecondsSinceMidnight();
}

void ElapsedTimeText() {
  ElapsedSeconds = SecondsSinceMidnight() - StartMark;
  // A pass that runs across midnight has its clock start again at zero; the
  // real time elapsed is a day more than the difference.
  if (ElapsedSeconds < 0) ElapsedSeconds += kSecondsPerDay;
  if (ElapsedSeconds < 1) {
    ElapsedText = "less than a second.";
    return;
  }
  // Rounding happens on the whole time, so that 119.6 s reads as two minutes
  // and not as one minute and 60 seconds.
  const long total = std::lround(ElapsedSeconds);
  ElapsedText = Cut3(total / 60) + " minutes and " + Cut3(total % 60) + " seconds.";
}

void ResetTimingState() {
  StartMark = 0;
  ElapsedSeconds = 0;
  ElapsedText.clear();
}

}  // namespace kestrum
