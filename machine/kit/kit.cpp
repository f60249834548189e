// Seam: the kit's operations are filled in with the screen work.
#include "machine/kit/kit.h"

#include "machine/core/machine.h"
#include "machine/input/input_hub.h"
#include "machine/input/speaker.h"

namespace machine {

Kit::Kit(Machine& machine) : machine_(machine) {}

// Each failed PopKey hands over to WaitForEvent before the next try, so the call blocks until a
// key is there. The zero in `code` is never returned, as the loop ends only once PopKey has
// succeeded.
uint16_t Kit::GetKeyOrClick() {
  uint16_t code = 0;
  while (!machine_.memory().PopKey(code)) machine_.input().WaitForEvent();
  return code;
}
// Peeks instead of popping, so the key stays in the buffer for GetKeyOrClick; the code itself is
// dropped. It does not wait, and answers from what the buffer holds now.
bool Kit::KeyWaiting() {
  uint16_t code = 0;
  return machine_.memory().PeekKey(code);
}
bool Kit::ClickWaiting() { return false; }
void Kit::ShowPointer() {}
void Kit::HidePointer() {}
bool Kit::PointerInBox(int, int, int, int) { return false; }
int Kit::PointerRow() { return 1; }
void Kit::ResetMouse() {}
void Kit::EnableMouseEvents() {}
void Kit::DisableMouseEvents() {}
void Kit::SetKitFore(uint8_t) {}
void Kit::SetKitBack(uint8_t) {}
void Kit::SetKitWindow(int, int, int, int) {}
void Kit::GetKitWindow(int& x1, int& y1, int& x2, int& y2) const {
  x1 = winX1_;
  y1 = winY1_;
  x2 = winX2_;
  y2 = winY2_;
}
void Kit::MoveCursor(int, int) {}
int Kit::CursorColumn() const { return curX_; }
int Kit::CursorRow() const { return curY_; }
void Kit::ClearKitWindow() {}
void Kit::ClearToLineEnd() {}
void Kit::Write(std::string_view) {}
void Kit::WriteLine(std::string_view) {}
void Kit::DirectWrite(std::string_view, int, int, uint8_t) {}
void Kit::DirectAttr(int, int, int, uint8_t) {}
uint16_t Kit::ReadCell(int, int) const { return 0x0720; }
void Kit::WaitMs(uint32_t milliseconds) { machine_.clock().Sleep(milliseconds); }
void Kit::ToneOn(uint32_t hertz) { machine_.speaker().ToneOn(hertz); }
void Kit::ToneOff() { machine_.speaker().ToneOff(); }
uint8_t Kit::VideoMode() const { return machine_.settings().videoMode; }
// The setting's numeric value is the answer, so renumbering the display enumeration would change
// what callers see.
uint8_t Kit::DisplayType() const { return static_cast<uint8_t>(machine_.settings().display); }

}  // namespace machine
