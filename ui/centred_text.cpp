// Lines centred in the kit window through the kit's console output.
#include "ui/input.h"
#include "ui/kit_calls.h"
#include "ui/screen_setup.h"
#include "ui/windows.h"

namespace kestrum {

namespace {
int Length(const std::string& text) {
  return static_cast<int>(text.size() > 255 ? 255 : text.size());
}
uint8_t TextAttr() {
  return static_cast<uint8_t>(TextFore + 16 * TextBack);
}
}  // namespace

uint8_t WindowWidth() {
  uint8_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  GetKitWindow(x1, y1, x2, y2);
  return static_cast<uint8_t>(x2 - x1);
}

void WriteCentredLine(const std::string& text) {
  const int width = WindowWidth();
  const int length = Length(text);
  SetKitAttr(TextAttr());
  MoveCursor(1, CursorRow());
  ConsoleWrite(BlankLine.substr(0, static_cast<size_t>(width)));
  const int column = width / 2 - length / 2 - length % 2 + 2;
  MoveCursor(static_cast<uint8_t>(column), CursorRow());
  ConsoleWriteLine(text);
}

// The text gets a blank on each side in bright white; it lands on the same
// columns as WriteCentredLine puts it.
void WriteCentredLineBright(const std::string& text) {
  const int width = WindowWidth();
  const int length = Length(text);
  SetKitAttr(TextAttr());
  MoveCursor(1, CursorRow());
  ConsoleWrite(BlankLine.substr(0, static_cast<size_t>(width > 0 ? width - 1 : 0)));
  const int column = width / 2 - length / 2 - length % 2 + 1;
  MoveCursor(static_cast<uint8_t>(column), CursorRow());
  SetKitFore(15);
  ConsoleWrite(" " + text + " ");
  SetKitAttr(TextAttr());
  ConsoleWriteLine();
}

void ClearCurrentLine() {
  const bool wasShown = CursorShown;
  CursorOff();
  SetKitFore(TextFore);
  SetKitBack(TextBack);
  MoveCursor(1, CursorRow());
  ClearToLineEnd();
  if (wasShown) CursorOn();
}

}  // namespace kestrum
