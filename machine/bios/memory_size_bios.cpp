/*
 * Answers INT 12h from the BIOS data area at each call, so a later change to the word shows in AX.
 */
#include "machine/bios/memory_size_bios.h"

#include "machine/core/interrupts.h"
#include "machine/core/memory.h"

namespace machine {

void InstallMemorySizeBios(Interrupts& interrupts, Memory& memory) {
  interrupts.Install(0x12, [&memory](Registers& r) {
    r.ax = memory.PeekW(Memory::kBdaSegment, Memory::kMemorySizeKb);
  });
}

}  // namespace machine
