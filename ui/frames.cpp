// Panels, single-line frames with a blank margin, and cast shadows.
#include "machine/kit/kit.h"
#include "ui/kit_calls.h"
#include "ui/pointer_guard.h"
#include "ui/screen_setup.h"
#include "ui/windows.h"

namespace kestrum {

namespace {
void PutAt(uint8_t x, uint8_t y, char ch, uint8_t fore, uint8_t back) {
  WriteAtRaw(x, y, std::string(1, ch), fore, back);
}
}  // namespace

void DrawPanel(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t fore, uint8_t back) {
  SetKitFore(fore);
  SetKitBack(back);
  FillBox(x1, y1, x2, y2, ' ', fore, back);
  for (int x = x1; x <= x2; ++x) {
    PutAt(static_cast<uint8_t>(x), y1, '\xDF', fore, back);
    PutAt(static_cast<uint8_t>(x), y2, '\xDC', fore, back);
  }
}

// The line runs one column inside the rectangle on the left and right, so
// columns x1 and x2 stay blank as margins.
void DrawFrame(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t fore, uint8_t back) {
  SetKitFore(fore);
  SetKitBack(back);
  FillBox(x1, y1, x2, y2, ' ', fore, back);
  for (int x = x1 + 1; x <= x2 - 2; ++x) {
    PutAt(static_cast<uint8_t>(x), y1, '\xC4', fore, back);
    PutAt(static_cast<uint8_t>(x), y2, '\xC4', fore, back);
  }
  for (int y = y1 + 1; y <= y2 - 1; ++y) {
    PutAt(static_cast<uint8_t>(x1 + 1), static_cast<uint8_t>(y), '\xB3', fore, back);
    PutAt(static_cast<uint8_t>(x2 - 1), static_cast<uint8_t>(y), '\xB3', fore, back);
  }
  PutAt(static_cast<uint8_t>(x1 + 1), y1, '\xDA', fore, back);
  PutAt(static_cast<uint8_t>(x2 - 1), y1, '\xBF', fore, back);
  PutAt(static_cast<uint8_t>(x1 + 1), y2, '\xC0', fore, back);
  PutAt(static_cast<uint8_t>(x2 - 1), y2, '\xD9', fore, back);
}

// The coordinates are those of a window area; its frame is two columns wider
// on each side and one row taller, so the shadow starts beside the frame.
void DrawShadow(uint8_t colour, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
  const PointerHidden hidden;
  uint8_t* screen = LiveScreen();
  auto shade = [&](int x, int y) {
    if (x < 1 || x > machine::Kit::kColumns || y < 1 || y > machine::Kit::kRows) return;
    uint8_t* cell = screen + ((y - 1) * machine::Kit::kColumns + (x - 1)) * 2;
    if (colour <= 7) {
      cell[1] = static_cast<uint8_t>(colour * 16 + ColLightGray);
    } else {
      cell[0] = 0xB0;
      cell[1] = static_cast<uint8_t>(ColBlack * 16 + (colour % 16));
    }
  };
  for (int y = y1; y <= y2 + 1; ++y) {
    shade(x2 + 3, y);
    shade(x2 + 4, y);
  }
  for (int x = x1 + 1; x <= x2 + 4; ++x) shade(x, y2 + 2);
}

}  // namespace kestrum
