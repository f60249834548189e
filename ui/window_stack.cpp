// The window stack of five pop-up windows and the saved screen slots.
#include <algorithm>

#include "ui/kit_calls.h"
#include "ui/pointer_guard.h"
#include "ui/screen_setup.h"
#include "ui/windows.h"

namespace kestrum {

namespace {
constexpr uint8_t kMaxWindows = 5;

// Serves both record types, which share these field names. The cursor is relative to the kit
// window, so restoring must set the window before moving the cursor.
template <typename Record>
void Capture(Record& record) {
  const uint8_t* screen = LiveScreen();
  std::copy(screen, screen + kScreenBytes, record.Image.begin());
  record.CursorColumn = CursorColumn();
  record.CursorRow = CursorRow();
  GetKitWindow(record.KitX1, record.KitY1, record.KitX2, record.KitY2);
}
}  // namespace

void InitWindowStack() {
  WindowStack = {};
  WindowDepth = 0;
}

void ClearScreenSlots() {
  for (ScreenSlotRecord& slot : ScreenSlots) slot.Allocated = false;
}

// The entry at the old depth keeps the screen underneath, and the next entry keeps the new
// window's area: going from depth 2 to 3 fills the image of entry 2 and the area of entry 3. Hence
// six entries for five windows.
void OpenWindow(uint8_t frameFore, uint8_t back, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
  back = static_cast<uint8_t>(back % 15);  // so a white background becomes black
  const PointerHidden hidden;
  CursorOff();
  // A sixth window is refused silently; the caller's CloseWindows then
  // closes the one below.
  if (WindowDepth >= kMaxWindows) return;
  Capture(WindowStack[WindowDepth]);
  ++WindowDepth;
  WindowRecord& opened = WindowStack[WindowDepth];
  opened.AreaX1 = x1;
  opened.AreaY1 = y1;
  opened.AreaX2 = x2;
  opened.AreaY2 = y2;
  opened.CursorColumn = 1;
  opened.CursorRow = 1;
  SetKitWindow(x1, y1, x2, y2);
  FillBox(x1, y1, x2, y2, ' ', 0, back);
  // The frame lies outside the given area, two columns to each side and one row above and below.
  // An area from column 10 to 20 and row 5 to 8 is framed from 8 to 22 and 4 to 9.
  DrawFrame(static_cast<uint8_t>(x1 - 2), static_cast<uint8_t>(y1 - 1),
            static_cast<uint8_t>(x2 + 2), static_cast<uint8_t>(y2 + 1), frameFore, back);
}

// Each pass puts back the full screen image, so anything drawn elsewhere since the window opened
// is lost too. A count above the depth just empties the stack. The hardware cursor stays off.
void CloseWindows(uint8_t count) {
  const PointerHidden hidden;
  CursorOff();
  for (int pass = 0; pass < count; ++pass) {
    if (WindowDepth == 0) continue;
    --WindowDepth;
    const WindowRecord& record = WindowStack[WindowDepth];
    std::copy(record.Image.begin(), record.Image.end(), LiveScreen());
    SetTextColours(TextFore, TextBack);
    SetKitWindow(record.KitX1, record.KitY1, record.KitX2, record.KitY2);
    MoveCursor(record.CursorColumn, record.CursorRow);
  }
}

// The text is only measured, not written. Eleven characters give columns 34 to 46, one spare on
// either side of text that WriteCentredAt places at 35.
void OpenCentredWindow(const std::string& text, uint8_t y1, uint8_t y2, uint8_t frameFore,
                       uint8_t back) {
  const auto half = static_cast<uint8_t>(std::min<size_t>(text.size(), 255) / 2);
  const auto x1 = static_cast<uint8_t>(39 - half);
  const auto x2 = static_cast<uint8_t>(41 + half);
  OpenWindow(frameFore, back, x1, y1, x2, y2);
  DrawShadow(ColBlack, x1, y1, x2, y2);
}

void SaveScreen(uint8_t slot) {
  if (slot != 1 && slot != 2) return;
  ScreenSlotRecord& record = ScreenSlots[slot];
  record.Allocated = true;
  Capture(record);
}

// The slot stays allocated, so the same screen can be restored repeatedly.
void RestoreScreen(uint8_t slot) {
  if (slot != 1 && slot != 2) return;
  const ScreenSlotRecord& record = ScreenSlots[slot];
  if (!record.Allocated) return;
  std::copy(record.Image.begin(), record.Image.end(), LiveScreen());
  SetKitWindow(record.KitX1, record.KitY1, record.KitX2, record.KitY2);
  MoveCursor(record.CursorColumn, record.CursorRow);
}

void ResetWindowState() {
  WindowDepth = 0;
  WindowStack = {};
  ScreenSlots = {};
}

}  // namespace kestrum
