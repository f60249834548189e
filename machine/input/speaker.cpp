#include "machine/input/speaker.h"

#include "machine/video/video.h"

namespace machine {

Speaker::Speaker(Video& video, bool sound) : video_(video), sound_(sound) {}

// A terminal has one sound, its bell: it rings once for each tone that starts
// after silence, so a sweep of pitches without a pause is one ring.
void Speaker::ToneOn(uint32_t hertz) {
  (void)hertz;
  if (!on_) {
    ++tones_;
    if (sound_) video_.Bell();
  }
  on_ = true;
}

void Speaker::ToneOff() {
  on_ = false;
}

}  // namespace machine
