#pragma once
// INT 12h, the BIOS memory size: AX = the conventional memory in KB, as the
// BIOS data area records it.
namespace machine {

class Interrupts;
class Memory;

void InstallMemorySizeBios(Interrupts& interrupts, Memory& memory);

}  // namespace machine
