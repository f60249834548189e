// The header KESTRUM.EXE was shipped with, as the first build stage wrote it.
#include "system/self_integrity.h"

namespace kestrum {

void FillExpectedHeader() {
  std::array<uint16_t, 16>& b = ExpectedHeader;
  b = {};
#include "expected_header.inc"
}

}  // namespace kestrum
