#include "ui/kit_calls.h"

#include "machine/kit/kit.h"
#include "machine/pc/machine.h"

namespace kestrum {

namespace {
machine::Kit& K() {
  return machine::Current().kit();
}
}  // namespace

void SetKitWindow(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
  K().SetKitWindow(x1, y1, x2, y2);
}
void GetKitWindow(uint8_t& x1, uint8_t& y1, uint8_t& x2, uint8_t& y2) {
  int a = 0, b = 0, c = 0, d = 0;
  K().GetKitWindow(a, b, c, d);
  x1 = static_cast<uint8_t>(a);
  y1 = static_cast<uint8_t>(b);
  x2 = static_cast<uint8_t>(c);
  y2 = static_cast<uint8_t>(d);
}
void MoveCursor(uint8_t x, uint8_t y) {
  K().MoveCursor(x, y);
}
uint8_t CursorColumn() {
  return static_cast<uint8_t>(K().CursorColumn());
}
uint8_t CursorRow() {
  return static_cast<uint8_t>(K().CursorRow());
}
void ClearKitWindow() {
  K().ClearKitWindow();
}
void ClearToLineEnd() {
  K().ClearToLineEnd();
}
void SetKitFore(uint8_t colour) {
  K().SetKitFore(colour);
}
void SetKitBack(uint8_t colour) {
  K().SetKitBack(colour);
}
uint8_t KitAttr() {
  return K().KitAttr();
}
void SetKitAttr(uint8_t attr) {
  K().SetKitAttr(attr);
}
void ConsoleWrite(const std::string& text) {
  K().Write(text);
}
void ConsoleWriteLine(const std::string& text) {
  K().WriteLine(text);
}
void HidePointer() {
  K().HidePointer();
}
void ShowPointer() {
  K().ShowPointer();
}
bool PointerInBox(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
  return K().PointerInBox(x1, y1, x2, y2);
}
uint8_t PointerRow() {
  return static_cast<uint8_t>(K().PointerRow());
}
void DirectWrite(const std::string& text, uint8_t row, uint8_t col, uint8_t attr) {
  K().DirectWrite(text, row, col, attr);
}
void DirectAttr(uint8_t count, uint8_t row, uint8_t col, uint8_t attr) {
  K().DirectAttr(count, row, col, attr);
}
void WaitMs(uint16_t milliseconds) {
  K().WaitMs(milliseconds);
}
void ToneOn(uint16_t hertz) {
  K().ToneOn(hertz);
}
void ToneOff() {
  K().ToneOff();
}
uint16_t ReadCell(uint8_t row, uint8_t col) {
  return K().ReadCell(row, col);
}
bool MousePresent() {
  return K().MousePresent();
}
bool PointerShown() {
  return K().PointerShown();
}
uint8_t VideoMode() {
  return K().VideoMode();
}
uint8_t DisplayType() {
  return K().DisplayType();
}
void ResetMouse() {
  K().ResetMouse();
}
void EnableMouseEvents() {
  K().EnableMouseEvents();
}
void DisableMouseEvents() {
  K().DisableMouseEvents();
}

}  // namespace kestrum
