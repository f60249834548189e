#pragma once
// Windows, frames and text placement: the window stack of five, frames,
// panels, shadows, text written into video memory or centred through the
// console, screen slots.
#include <array>
#include <cstdint>
#include <string>

namespace kestrum {

inline constexpr int kScreenBytes = 4000;  // 80 x 25 cells of character and attribute

// One entry of the window stack: the screen under a window with the cursor
// (relative to the kit window of that moment) and the kit window, plus the
// inner area of the window the entry stands for.
struct WindowRecord {
  std::array<uint8_t, kScreenBytes> Image{};
  uint8_t CursorColumn = 1, CursorRow = 1;
  uint8_t KitX1 = 1, KitY1 = 1, KitX2 = 80, KitY2 = 25;
  uint8_t AreaX1 = 0, AreaY1 = 0, AreaX2 = 0, AreaY2 = 0;
};

// A saved whole screen. Slot 0 is the live screen and has no record.
struct ScreenSlotRecord {
  bool Allocated = false;
  std::array<uint8_t, kScreenBytes> Image{};
  uint8_t CursorColumn = 1, CursorRow = 1;
  uint8_t KitX1 = 1, KitY1 = 1, KitX2 = 80, KitY2 = 25;
};

inline uint8_t WindowDepth = 0;
inline std::array<WindowRecord, 6> WindowStack{};
inline std::array<ScreenSlotRecord, 3> ScreenSlots{};

// The live screen: 4000 bytes at ScreenBase:0000.
uint8_t* LiveScreen();
// Forgets what the screen slots held (start-up).
void ClearScreenSlots();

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
