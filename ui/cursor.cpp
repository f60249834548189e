// The hardware cursor's shape through the video BIOS.
#include "rtl/dos_calls.h"
#include "ui/kit_calls.h"
#include "ui/screen_setup.h"

namespace kestrum {

namespace {
uint8_t SavedStartLine = 6, SavedEndLine = 7;

// EGA and later BIOSes want the video mode in AL with function 01h; older
// ones are given AL as it stands.
void SetCursorShape(uint8_t startLine, uint8_t endLine) {
  rtl::Registers regs;
  regs.set_ah(0x01);
  if (DisplayType() >= 3) regs.set_al(VideoMode());
  regs.set_ch(startLine);
  regs.set_cl(endLine);
  rtl::Intr(0x10, regs);
}
}  // namespace

void SaveCursorShape() {
  rtl::Registers regs;
  regs.set_ah(0x03);
  regs.set_bh(0);
  rtl::Intr(0x10, regs);
  SavedStartLine = regs.ch();
  SavedEndLine = regs.cl();
}

void CursorOff() {
  SetCursorShape(0x0F, 0x00);  // start line after end line: no cursor
  CursorShown = false;
}

void CursorOn() {
  SetCursorShape(SavedStartLine, SavedEndLine);
  CursorShown = true;
}

void ResetCursorState() {
  SavedStartLine = 6;
  SavedEndLine = 7;
  CursorShown = true;
}

}  // namespace kestrum
