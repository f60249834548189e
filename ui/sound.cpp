// The speaker effects.
#include "ui/input.h"
#include "ui/kit_calls.h"

namespace kestrum {

void TwoToneBeep() {
  ToneOn(600);
  WaitMs(50);
  ToneOn(400);
  WaitMs(120);
  ToneOff();
}

// The sweep has 801 steps with no wait between them, so its length depends on how long ToneOn
// takes.
void SoundRise() {
  for (uint16_t hertz = 400; hertz <= 2000; hertz += 2) ToneOn(hertz);
  WaitMs(1);
  ToneOff();
}

void SoundFall() {
  for (uint16_t hertz = 2000; hertz >= 400; hertz -= 2) ToneOn(hertz);
  WaitMs(1);
  ToneOff();
}

}  // namespace kestrum
