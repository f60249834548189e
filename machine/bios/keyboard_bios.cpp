/*
 * Serves INT 16h by dispatching on AH. Keys pass through the ring buffer in Memory, and InputHub
 * is called before a look at the next key and while a waiting read finds none. Results go back in
 * Registers, which unhandled functions leave unchanged.
 */
#include "machine/bios/keyboard_bios.h"

#include "machine/core/interrupts.h"
#include "machine/core/memory.h"
#include "machine/input/input_hub.h"

namespace machine {

namespace {

constexpr uint16_t kShiftFlags = 0x17;

void KeyboardService(Memory& memory, InputHub& input, bool answerMonitorCheck, Registers& r) {
  // Tested before the switch, where AH = FAh would fall into the default case.
  if (r.ax == 0xFA00 && r.dx == 0x5945) {
    if (answerMonitorCheck) {
      r.di = 0x4559;
      r.bx = 0x2F00;
      r.carry = false;
    }
    return;  // anything else leaves the registers as a plain BIOS does
  }
  uint16_t key = 0;
  switch (r.ah()) {
    case 0x00:
    case 0x10:
      // Waits without a time limit: each round delivers at least one event.
      while (!memory.PopKey(key)) input.WaitForEvent();
      r.ax = key;
      return;
    case 0x01:
    case 0x11:
      input.Poll();
      r.zero = !memory.PeekKey(key);
      if (!r.zero) r.ax = key;
      return;
    case 0x02:
    case 0x12:
      r.set_al(memory.Peek(Memory::kBdaSegment, kShiftFlags));
      // AH still holds the function number here, so it is overwritten last.
      if (r.ah() == 0x12) r.set_ah(memory.Peek(Memory::kBdaSegment, kShiftFlags + 1));
      return;
    case 0x05:
      r.set_al(memory.PushKey(r.cx) ? 0 : 1);
      return;
    default:
      return;
  }
}

}  // namespace

void InstallKeyboardBios(Interrupts& interrupts, Memory& memory, InputHub& input,
                         bool answerMonitorCheck) {
  // memory and input are captured by reference and must outlive the handler.
  interrupts.Install(0x16, [&memory, &input, answerMonitorCheck](Registers& r) {
    KeyboardService(memory, input, answerMonitorCheck, r);
  });
}

}  // namespace machine
