#include "machine/input/speaker.h"

#include "machine/core/machine.h"

namespace machine {

Speaker::Speaker(Machine& machine) : machine_(machine) {}

// Seam: the terminal presenter rings its bell for a tone that starts.
void Speaker::ToneOn(uint32_t hertz) {
  (void)hertz;
  if (!on_) ++tones_;
  on_ = true;
}

void Speaker::ToneOff() { on_ = false; }

}  // namespace machine
