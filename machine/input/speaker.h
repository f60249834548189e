#pragma once
// The PC speaker: a tone on or off. The terminal rings its bell when a tone
// starts (unless the setting `sound` is off); headless is silent.
#include <cstdint>

namespace machine {

class Video;

class Speaker {
 public:
  // `sound` off: no bell for a tone.
  Speaker(Video& video, bool sound);
  void ToneOn(uint32_t hertz);
  void ToneOff();
  bool Sounding() const { return on_; }
  uint32_t Tones() const { return tones_; }  // tones started so far

 private:
  Video& video_;
  bool sound_;
  bool on_ = false;
  uint32_t tones_ = 0;
};

}  // namespace machine
