// Seam: filled in by the work that owns windows.h.
#include "ui/windows.h"

namespace kestrum {

void SetTextColours([[maybe_unused]] uint8_t fore, [[maybe_unused]] uint8_t back) {}
void WriteAt([[maybe_unused]] uint8_t x, [[maybe_unused]] uint8_t y,
             [[maybe_unused]] const std::string& text, [[maybe_unused]] uint8_t fore,
             [[maybe_unused]] uint8_t back) {}
void WriteAtRaw([[maybe_unused]] uint8_t x, [[maybe_unused]] uint8_t y,
                [[maybe_unused]] const std::string& text, [[maybe_unused]] uint8_t fore,
                [[maybe_unused]] uint8_t back) {}
void WriteCentredAt([[maybe_unused]] uint8_t y, [[maybe_unused]] const std::string& text,
                    [[maybe_unused]] uint8_t fore, [[maybe_unused]] uint8_t back) {}
void WriteCentredLine([[maybe_unused]] const std::string& text) {}
void WriteCentredLineBright([[maybe_unused]] const std::string& text) {}
void ClearCurrentLine() {}
void FillBox([[maybe_unused]] uint8_t x1, [[maybe_unused]] uint8_t y1, [[maybe_unused]] uint8_t x2,
             [[maybe_unused]] uint8_t y2, [[maybe_unused]] char ch, [[maybe_unused]] uint8_t fore,
             [[maybe_unused]] uint8_t back) {}
void DrawPanel([[maybe_unused]] uint8_t x1, [[maybe_unused]] uint8_t y1,
               [[maybe_unused]] uint8_t x2, [[maybe_unused]] uint8_t y2,
               [[maybe_unused]] uint8_t fore, [[maybe_unused]] uint8_t back) {}
void DrawFrame([[maybe_unused]] uint8_t x1, [[maybe_unused]] uint8_t y1,
               [[maybe_unused]] uint8_t x2, [[maybe_unused]] uint8_t y2,
               [[maybe_unused]] uint8_t fore, [[maybe_unused]] uint8_t back) {}
void DrawShadow([[maybe_unused]] uint8_t colour, [[maybe_unused]] uint8_t x1,
                [[maybe_unused]] uint8_t y1, [[maybe_unused]] uint8_t x2,
                [[maybe_unused]] uint8_t y2) {}
void PaintAttr([[maybe_unused]] uint8_t count, [[maybe_unused]] uint8_t y,
               [[maybe_unused]] uint8_t x, [[maybe_unused]] uint8_t attr) {}
uint16_t ReadScreenCell([[maybe_unused]] uint8_t y, [[maybe_unused]] uint8_t x) {
  return 0;
}
void SaveScreen([[maybe_unused]] uint8_t slot) {}
void RestoreScreen([[maybe_unused]] uint8_t slot) {}
void InitWindowStack() {}
void OpenWindow([[maybe_unused]] uint8_t frameFore, [[maybe_unused]] uint8_t back,
                [[maybe_unused]] uint8_t x1, [[maybe_unused]] uint8_t y1,
                [[maybe_unused]] uint8_t x2, [[maybe_unused]] uint8_t y2) {}
void CloseWindows([[maybe_unused]] uint8_t count) {}
void OpenCentredWindow([[maybe_unused]] const std::string& text, [[maybe_unused]] uint8_t y1,
                       [[maybe_unused]] uint8_t y2, [[maybe_unused]] uint8_t frameFore,
                       [[maybe_unused]] uint8_t back) {}
uint8_t WindowWidth() {
  return 0;
}
void ResetWindowState() {}

}  // namespace kestrum
