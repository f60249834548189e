// Text placed straight into video memory, attribute painting and cell reads.
#include "ui/windows.h"

#include "rtl/dos_calls.h"
#include "ui/kit_calls.h"
#include "ui/pointer_guard.h"
#include "ui/screen_setup.h"

namespace kestrum {

namespace {
// The background goes in the upper four bits, so fore 15 on back 1 gives 31; a fore above 15 would
// spill into the background.
uint8_t Attr(uint8_t fore, uint8_t back) {
  return static_cast<uint8_t>(fore + 16 * back);
}
}  // namespace

uint8_t* LiveScreen() {
  return rtl::MemPtr(ScreenBase, 0);
}

void SetTextColours(uint8_t fore, uint8_t back) {
  SetKitFore(fore);
  SetKitBack(back);
}

void WriteAtRaw(uint8_t x, uint8_t y, const std::string& text, uint8_t fore, uint8_t back) {
  // The row comes before the column here, the reverse of this function's own parameters.
  DirectWrite(text, y, x, Attr(fore, back));
}

void WriteAt(uint8_t x, uint8_t y, const std::string& text, uint8_t fore, uint8_t back) {
  // A named local lasts until the write has returned; WriteAtRaw and FillBox take no such guard
  // themselves.
  const PointerHidden hidden;
  WriteAtRaw(x, y, text, fore, back);
}

void WriteCentredAt(uint8_t y, const std::string& text, uint8_t fore, uint8_t back) {
  // Capped before narrowing, since a length of 256 would otherwise become 0.
  const auto length = static_cast<uint8_t>(text.size() > 255 ? 255 : text.size());
  // Lengths 10 and 11 both start at column 35.
  WriteAt(static_cast<uint8_t>(40 - length / 2), y, text, fore, back);
}

void FillBox(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, char ch, uint8_t fore, uint8_t back) {
  // Both edges count: 5 to 10 is 6 cells. Signed arithmetic lets reversed edges show up as zero or
  // less.
  const int width = x2 - x1 + 1;
  if (width <= 0) return;
  const std::string run(static_cast<size_t>(width > 80 ? 80 : width), ch);
  // An int counter lets the loop end even when y2 is 255.
  for (int y = y1; y <= y2; ++y) DirectWrite(run, static_cast<uint8_t>(y), x1, Attr(fore, back));
}

void PaintAttr(uint8_t count, uint8_t y, uint8_t x, uint8_t attr) {
  const PointerHidden hidden;
  DirectAttr(count, y, x, attr);
}

uint16_t ReadScreenCell(uint8_t y, uint8_t x) {
  return ReadCell(y, x);
}

}  // namespace kestrum
