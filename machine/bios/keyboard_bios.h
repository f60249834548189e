#pragma once
// The BIOS keyboard service, INT 16h, over the keyboard ring buffer in the
// BIOS data area:
//   AH=00h/10h  wait for a key and take it (AX = scan code and character);
//   AH=01h/11h  look at the next key without taking it: Registers::zero set
//               when there is none, else clear with the key in AX;
//   AH=02h/12h  shift flags from the BIOS data area;
//   AH=05h      put CX into the buffer (AL = 0, or 1 when it is full).
// The resident monitor's installation check (AX = FA00h, DX = 5945h) is
// answered here when `answerMonitorCheck` is set (the setting `vsafe` says int16).
namespace machine {

class InputHub;
class Interrupts;
class Memory;

void InstallKeyboardBios(Interrupts& interrupts, Memory& memory, InputHub& input,
                         bool answerMonitorCheck);

}  // namespace machine
