#pragma once
// Vertical pop-up menus with a highlight bar, hot letters, help lines and the
// mouse; five levels, each remembering its last highlighted item.
#include <array>
#include <cstdint>
#include <string>

namespace kestrum {

struct MenuItem {
  std::string Caption;  // at most 30 characters
  uint8_t HotPos = 1;
  std::string Help;     // at most 79 characters
  uint8_t HelpRow = 0;  // 0: no help line
  uint8_t HelpFore = 0;
  uint8_t HelpBack = 0;
};

struct MenuRecord {
  uint8_t Left = 1, Top = 1, ItemFore = 7, ItemBack = 0, FrameFore = 7, HotFore = 15, HotBack = 0,
          BarFore = 0, BarBack = 7, Count = 0;
  std::array<MenuItem, 10> Items{};
};

inline uint8_t MenuLevel = 0;
inline std::array<uint8_t, 6> MenuChoices{0, 1, 1, 1, 1, 1};  // levels 1 to 5
inline uint8_t MenuResult = 0;
// The copy of the menu last drawn at each level (1 to 5), and its bar width.
inline std::array<MenuRecord, 6> MenuRecords{};
inline uint8_t MenuBarWidth = 0;

void DrawMenu(const MenuRecord& menu, uint8_t level);
uint16_t RunMenu();
void ShowMenuHelp(uint8_t row, const std::string& text, uint8_t fore, uint8_t back);
char MenuHotKey(char ch);

void ResetMenuState();

}  // namespace kestrum
