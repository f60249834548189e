/*
 * Keeps one pending code, where the first failure wins until IoResult takes it, and translates DOS
 * codes.
 */
#include "rtl/io_result.h"

#include "machine/dos/dos_error.h"

namespace kestrum::rtl {

namespace {
uint16_t gPending = 0;
}

uint16_t IoResult() {
  const uint16_t code = gPending;
  gPending = 0;
  return code;
}

void SetIoResult(uint16_t code) {
  if (code != 0 && gPending == 0) gPending = code;
}

uint16_t FromDosError(uint16_t dosError) {
  if (machine::dos_error::IsCritical(dosError)) {
    // DOS code 21 becomes 150 + (21 - 19) = 152.
    return static_cast<uint16_t>(io_code::kCriticalFirst +
                                 (dosError - machine::dos_error::kWriteProtect));
  }
  return dosError;
}

}  // namespace kestrum::rtl
