// Seam: filled in by the work that owns menu.h.
#include "ui/menu.h"

namespace kestrum {

void DrawMenu([[maybe_unused]] const MenuRecord& menu, [[maybe_unused]] uint8_t level) {}
uint16_t RunMenu() {
  return 0;
}
void ShowMenuHelp([[maybe_unused]] uint8_t row, [[maybe_unused]] const std::string& text,
                  [[maybe_unused]] uint8_t fore, [[maybe_unused]] uint8_t back) {}
char MenuHotKey([[maybe_unused]] char ch) {
  return 0;
}
void ResetMenuState() {}

}  // namespace kestrum
