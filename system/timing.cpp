// Seam: filled in by the work that owns timing.h.
#include "system/timing.h"

namespace kestrum {

void MarkStartTime() {}
void ElapsedTimeText() {}
void ResetTimingState() {}

}  // namespace kestrum
