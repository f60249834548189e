#include "rtl/dos_calls.h"
#include "system/environment.h"
#include "ui/input.h"
#include "ui/message_box.h"
#include "ui/screen_setup.h"

namespace kestrum {

namespace {

// The monitor's installation check: AX=FA00h, DX=5945h; it answers with
// carry clear, DI=4559h and BX=2F00h or 1400h.
bool MonitorAnswers(uint8_t vector) {
  rtl::Registers regs;
  regs.ax = 0xFA00;
  regs.dx = 0x5945;
  rtl::Intr(vector, regs);
  return !regs.carry && regs.di == 0x4559 && (regs.bx == 0x2F00 || regs.bx == 0x1400);
}

}  // namespace

bool VsafeResident() {
  if (!MonitorAnswers(0x13) && !MonitorAnswers(0x16)) return false;
  TwoToneBeep();
  TimedMessage("VSAFE is resident in memory!", 10, ColLightMagenta, 15, 5, 1500);
  return true;
}

}  // namespace kestrum
