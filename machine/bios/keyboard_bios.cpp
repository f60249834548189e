#include "machine/bios/keyboard_bios.h"

#include "machine/input/input_hub.h"
#include "machine/pc/machine.h"

namespace machine {

namespace {

constexpr uint16_t kShiftFlags = 0x17;

void KeyboardService(Machine& m, Registers& r) {
  if (r.ax == 0xFA00 && r.dx == 0x5945) {
    if (m.settings().vsafe == VsafeMode::kInt16) {
      r.di = 0x4559;
      r.bx = 0x2F00;
      r.carry = false;
    }
    return;  // anything else leaves the registers as a plain BIOS does
  }
  Memory& memory = m.memory();
  uint16_t key = 0;
  switch (r.ah()) {
    case 0x00:
    case 0x10:
      // Waits without a time limit: each round delivers at least one event.
      while (!memory.PopKey(key)) m.input().WaitForEvent();
      r.ax = key;
      return;
    case 0x01:
    case 0x11:
      m.input().Poll();
      r.zero = !memory.PeekKey(key);
      if (!r.zero) r.ax = key;
      return;
    case 0x02:
    case 0x12:
      r.set_al(memory.Peek(Memory::kBdaSegment, kShiftFlags));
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

void InstallKeyboardBios(Machine& machine) {
  machine.interrupts().Install(0x16, [&machine](Registers& r) { KeyboardService(machine, r); });
}

}  // namespace machine
