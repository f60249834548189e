#include "rtl/halt.h"

namespace kestrum::rtl {

void Halt(uint16_t code) {
  ExitLevel = code;
  throw HaltRequest{};
}

int RunProgram(void (*body)()) {
  try {
    body();
  } catch (const HaltRequest&) {
    // ExitLevel is already set by Halt.
  }
  // Newest first: each procedure puts back the one it found when it was
  // installed, so the loop walks the chain down to the oldest.
  while (ExitProc != nullptr) {
    const ExitProcedure next = ExitProc;
    ExitProc = nullptr;
    try {
      next();
    } catch (const HaltRequest&) {
      // A stop inside an exit procedure changes the code; the chain goes on.
    }
  }
  return ExitLevel & 0xFF;
}

}  // namespace kestrum::rtl
