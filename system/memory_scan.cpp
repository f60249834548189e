// The search of the first 192 KB of memory for the resident virus's pattern.
#include "rtl/dos_calls.h"
#include "system/self_integrity.h"
#include "ui/input.h"
#include "ui/kit_calls.h"
#include "ui/screen_setup.h"
#include "ui/windows.h"

namespace kestrum {

namespace {

bool PatternAt(uint16_t segment, uint16_t offset) {
  // Byte 0 is unmasked only here, at the moment of comparison.
  if (rtl::Mem(segment, offset) != (MemoryPattern[0] ^ PatternMask)) return false;
  for (uint16_t i = 1; i < 5; ++i) {
    if (rtl::Mem(segment, static_cast<uint16_t>(offset + i)) != MemoryPattern[i]) return false;
  }
  return true;
}

}  // namespace

bool ScanMemoryForVirus() {
  const uint16_t kept = ReadScreenCell(1, 79);
  DirectWrite(std::string(1, '\x04'), 1, 79, 0x4E);
  bool found = false;
  for (uint16_t segment : {uint16_t{0x0000}, uint16_t{0x1000}, uint16_t{0x2000}}) {
    if (found || KeyWaiting()) break;
    for (uint32_t offset = 0; offset <= 0xFFF7 && !found; ++offset) {
      found = PatternAt(segment, static_cast<uint16_t>(offset));
    }
  }
  // The cell comes back as character x 256 + attribute.
  DirectWrite(std::string(1, static_cast<char>(kept >> 8)), 1, 79,
              static_cast<uint8_t>(kept & 0xFF));
  FlushInput();
  if (found) AbnormalEnd = true;
  return found;
}

}  // namespace kestrum
