// Seam: filled in by the work that owns input.h.
#include "ui/input.h"

namespace kestrum {

uint16_t GetKeyOrClick() {
  return 0;
}
bool KeyWaiting() {
  return false;
}
bool ClickWaiting() {
  return false;
}
void FlushInput() {}
uint16_t WaitForKey() {
  return 0;
}
std::string UpperString([[maybe_unused]] const std::string& text) {
  return {};
}
char UpCaseLetter([[maybe_unused]] char ch) {
  return 0;
}
void TwoToneBeep() {}
void SoundRise() {}
void SoundFall() {}

}  // namespace kestrum
