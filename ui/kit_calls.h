#pragma once
// The kit's cursor, window and console operations under the names the
// program uses; they go straight to the machine's kit.
#include <cstdint>
#include <string>

namespace kestrum {

void SetKitWindow(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2);
void GetKitWindow(uint8_t& x1, uint8_t& y1, uint8_t& x2, uint8_t& y2);
void MoveCursor(uint8_t x, uint8_t y);
uint8_t CursorColumn();
uint8_t CursorRow();
void ClearKitWindow();
void ClearToLineEnd();
void SetKitFore(uint8_t colour);
void SetKitBack(uint8_t colour);
uint8_t KitAttr();
void SetKitAttr(uint8_t attr);
// Console output at the cursor in the kit window.
void ConsoleWrite(const std::string& text);
void ConsoleWriteLine(const std::string& text = {});
void HidePointer();
void ShowPointer();
bool PointerInBox(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2);
uint8_t PointerRow();
void DirectWrite(const std::string& text, uint8_t row, uint8_t col, uint8_t attr);
void DirectAttr(uint8_t count, uint8_t row, uint8_t col, uint8_t attr);
void WaitMs(uint16_t milliseconds);
void ToneOn(uint16_t hertz);
void ToneOff();
uint16_t ReadCell(uint8_t row, uint8_t col);

// Kit and mouse-unit state read directly.
bool MousePresent();
bool PointerShown();
uint8_t VideoMode();
uint8_t DisplayType();
void ResetMouse();
void EnableMouseEvents();
void DisableMouseEvents();

}  // namespace kestrum
