// Seam: filled in by the work that owns program_body.h.
#include "scan/program_body.h"

namespace kestrum {

int RunKestrum() {
  return 0;
}
void ProgramBody() {}
void ScanExitProc() {}
void ShowBanner() {}
void ConsoleLine([[maybe_unused]] const std::string& text) {}
uint16_t ShortNotice([[maybe_unused]] const std::string& text) {
  return 0;
}
uint16_t LongNotice([[maybe_unused]] const std::string& text) {
  return 0;
}

}  // namespace kestrum
