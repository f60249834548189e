#pragma once
// Windows, frames and text placement: the window stack of five, frames,
// panels, shadows, text written into video memory or centred through the
// console, screen slots.
#include <cstdint>
#include <string>

namespace kestrum {

inline uint8_t WindowDepth = 0;

void SetTextColours(uint8_t fore, uint8_t back);
void WriteAt(uint8_t x, uint8_t y, const std::string& text, uint8_t fore, uint8_t back);
void WriteAtRaw(uint8_t x, uint8_t y, const std::string& text, uint8_t fore, uint8_t back);
void WriteCentredAt(uint8_t y, const std::string& text, uint8_t fore, uint8_t back);
void WriteCentredLine(const std::string& text);
void WriteCentredLineBright(const std::string& text);
void ClearCurrentLine();
void FillBox(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, char ch, uint8_t fore, uint8_t back);
void DrawPanel(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t fore, uint8_t back);
void DrawFrame(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t fore, uint8_t back);
void DrawShadow(uint8_t colour, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2);
void PaintAttr(uint8_t count, uint8_t y, uint8_t x, uint8_t attr);
uint16_t ReadScreenCell(uint8_t y, uint8_t x);
void SaveScreen(uint8_t slot);
void RestoreScreen(uint8_t slot);
void InitWindowStack();
void OpenWindow(uint8_t frameFore, uint8_t back, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2);
void CloseWindows(uint8_t count);
void OpenCentredWindow(const std::string& text, uint8_t y1, uint8_t y2, uint8_t frameFore,
                       uint8_t back);
uint8_t WindowWidth();

void ResetWindowState();

}  // namespace kestrum
