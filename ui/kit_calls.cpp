#include "ui/kit_calls.h"

#include "rtl/kit_access.h"

namespace kestrum {

void SetKitWindow(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
  rtl::TheKit().SetKitWindow(x1, y1, x2, y2);
}
// The kit fills int references, so the corners go through locals and are narrowed afterwards; the
// caller's bytes can't be bound to them directly.
void GetKitWindow(uint8_t& x1, uint8_t& y1, uint8_t& x2, uint8_t& y2) {
  int a = 0, b = 0, c = 0, d = 0;
  rtl::TheKit().GetKitWindow(a, b, c, d);
  x1 = static_cast<uint8_t>(a);
  y1 = static_cast<uint8_t>(b);
  x2 = static_cast<uint8_t>(c);
  y2 = static_cast<uint8_t>(d);
}
// Column first here, while DirectWrite, DirectAttr and ReadCell take the row first; swapped
// arguments compile without complaint because both are bytes.
void MoveCursor(uint8_t x, uint8_t y) {
  rtl::TheKit().MoveCursor(x, y);
}
uint8_t CursorColumn() {
  return static_cast<uint8_t>(rtl::TheKit().CursorColumn());
}
uint8_t CursorRow() {
  return static_cast<uint8_t>(rtl::TheKit().CursorRow());
}
void ClearKitWindow() {
  rtl::TheKit().ClearKitWindow();
}
void ClearToLineEnd() {
  rtl::TheKit().ClearToLineEnd();
}
void SetKitFore(uint8_t colour) {
  rtl::TheKit().SetKitFore(colour);
}
void SetKitBack(uint8_t colour) {
  rtl::TheKit().SetKitBack(colour);
}
uint8_t KitAttr() {
  return rtl::TheKit().KitAttr();
}
void SetKitAttr(uint8_t attr) {
  rtl::TheKit().SetKitAttr(attr);
}
void ConsoleWrite(const std::string& text) {
  rtl::TheKit().Write(text);
}
void ConsoleWriteLine(const std::string& text) {
  rtl::TheKit().WriteLine(text);
}
void HidePointer() {
  rtl::TheKit().HidePointer();
}
void ShowPointer() {
  rtl::TheKit().ShowPointer();
}
bool PointerInBox(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
  return rtl::TheKit().PointerInBox(x1, y1, x2, y2);
}
uint8_t PointerRow() {
  return static_cast<uint8_t>(rtl::TheKit().PointerRow());
}
void DirectWrite(const std::string& text, uint8_t row, uint8_t col, uint8_t attr) {
  rtl::TheKit().DirectWrite(text, row, col, attr);
}
void DirectAttr(uint8_t count, uint8_t row, uint8_t col, uint8_t attr) {
  rtl::TheKit().DirectAttr(count, row, col, attr);
}
void WaitMs(uint16_t milliseconds) {
  rtl::TheKit().WaitMs(milliseconds);
}
// The tone is not timed here: callers follow it with WaitMs and end it with ToneOff.
void ToneOn(uint16_t hertz) {
  rtl::TheKit().ToneOn(hertz);
}
void ToneOff() {
  rtl::TheKit().ToneOff();
}
uint16_t ReadCell(uint8_t row, uint8_t col) {
  return rtl::TheKit().ReadCell(row, col);
}
bool MousePresent() {
  return rtl::TheKit().MousePresent();
}
bool PointerShown() {
  return rtl::TheKit().PointerShown();
}
uint8_t VideoMode() {
  return rtl::TheKit().VideoMode();
}
uint8_t DisplayType() {
  return rtl::TheKit().DisplayType();
}
void ResetMouse() {
  rtl::TheKit().ResetMouse();
}
void EnableMouseEvents() {
  rtl::TheKit().EnableMouseEvents();
}
void DisableMouseEvents() {
  rtl::TheKit().DisableMouseEvents();
}

}  // namespace kestrum
