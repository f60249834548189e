#include "ui/menu.h"

#include <algorithm>

#include "rtl/integration.h"
#include "ui/input.h"
#include "ui/key_codes.h"
#include "ui/kit_calls.h"
#include "ui/screen_setup.h"
#include "ui/windows.h"

namespace kestrum {

namespace {

// Text attribute with the foreground in the low four bits: 0 on 7 gives 0 + 16 * 7 = 112, or 70h.
uint8_t Attr(uint8_t fore, uint8_t back) {
  return static_cast<uint8_t>(fore + 16 * back);
}

// Keeps item loops inside the ten-entry array; a Count of 0 is treated as 1, and 12 as 10.
uint8_t ItemCount(const MenuRecord& menu) {
  return std::clamp<uint8_t>(menu.Count, 1, 10);
}

std::string CaptionOf(const MenuItem& item) {
  return item.Caption.substr(0, 30);
}

// Items count from 1 and the first sits on row Top + 1. The hot letter is painted second because
// the bar's attribute would otherwise cover it.
void PaintPlain(const MenuRecord& menu, uint8_t item) {
  const auto row = static_cast<uint8_t>(menu.Top + item);
  PaintAttr(MenuBarWidth, row, menu.Left, Attr(menu.ItemFore, menu.ItemBack));
  PaintAttr(1, row, static_cast<uint8_t>(menu.Left + menu.Items[item - 1].HotPos - 1),
            Attr(menu.HotFore, menu.HotBack));
}

void PaintHighlighted(const MenuRecord& menu, uint8_t item) {
  const auto row = static_cast<uint8_t>(menu.Top + item);
  PaintAttr(MenuBarWidth, row, menu.Left, Attr(menu.BarFore, menu.BarBack));
  PaintAttr(1, row, static_cast<uint8_t>(menu.Left + menu.Items[item - 1].HotPos - 1),
            Attr(menu.HotFore, menu.BarBack));
}

void ShowHelpOf(const MenuRecord& menu, uint8_t item) {
  const MenuItem& it = menu.Items[item - 1];
  ShowMenuHelp(it.HelpRow, it.Help, it.HelpFore, it.HelpBack);
}

// The old row is painted plain before the new one is highlighted, so when both are the same item,
// as with Down on the last one, the bar still ends up visible.
void MoveBar(const MenuRecord& menu, uint8_t& current, uint8_t next) {
  PaintPlain(menu, current);
  current = next;
  PaintHighlighted(menu, current);
  ShowHelpOf(menu, current);
}
}  // namespace

void DrawMenu(const MenuRecord& menu, uint8_t level) {
  if (level < 1 || level > 5) return;
  if (MenuLevel < level) MenuLevel = level;
  if (MenuLevel > level) {
    // Going back from level 2 to level 1 with two windows open closes one. The level 1 box is then
    // still on screen, so the drawing below is skipped and only the bar and help line are painted.
    if (WindowDepth > level) CloseWindows(static_cast<uint8_t>(WindowDepth - level));
    --MenuLevel;
  }
  const uint8_t count = ItemCount(menu);
  // A choice remembered from a longer menu at this level is kept inside
  // this one's items.
  uint8_t& choice = MenuChoices[MenuLevel];
  choice = std::clamp<uint8_t>(choice, 1, count);
  MenuBarWidth = 0;
  for (uint8_t i = 0; i < count; ++i) {
    MenuBarWidth = std::max(MenuBarWidth, static_cast<uint8_t>(CaptionOf(menu.Items[i]).size()));
  }

  // A box is opened only if this level has no window yet. With Left 10, Top 5, four items and a
  // longest caption of 12, the inner area is columns 10 to 21, rows 6 to 9.
  if (WindowDepth < MenuLevel) {
    const auto x2 = static_cast<uint8_t>(menu.Left + MenuBarWidth - 1);
    const auto y1 = static_cast<uint8_t>(menu.Top + 1);
    const auto y2 = static_cast<uint8_t>(menu.Top + count);
    OpenWindow(menu.FrameFore, menu.ItemBack, menu.Left, y1, x2, y2);
    DrawShadow(ColBlack, menu.Left, y1, x2, y2);
    std::string shown;
    for (uint8_t i = 1; i <= count; ++i) {
      WriteAt(menu.Left, static_cast<uint8_t>(menu.Top + i), CaptionOf(menu.Items[i - 1]),
              menu.ItemFore, menu.ItemBack);
      PaintPlain(menu, i);
      shown += (i > 1 ? " " : "") + CaptionOf(menu.Items[i - 1]);
    }
    rtl::NoteMessageShown(y1, shown);
  }
  PaintHighlighted(menu, choice);
  ShowHelpOf(menu, choice);
  MenuRecords[MenuLevel] = menu;
}

// Returns the key or click that ended the menu. Only Enter, Space and a left click set MenuResult;
// after Esc or a function key it still holds an earlier value, so callers must look at the
// returned key first.
uint16_t RunMenu() {
  if (MenuLevel < 1 || MenuLevel > 5) return key::kEsc;
  const MenuRecord& menu = MenuRecords[MenuLevel];
  const uint8_t count = ItemCount(menu);
  std::array<uint8_t, 10> hotKeys{};
  // FFh marks an item without a usable hot letter, where HotPos is 0 or lies beyond the caption.
  hotKeys.fill(0xFF);
  for (uint8_t i = 0; i < count; ++i) {
    const MenuItem& item = menu.Items[i];
    const std::string caption = CaptionOf(item);
    if (item.HotPos >= 1 && item.HotPos <= caption.size()) {
      hotKeys[i] = static_cast<uint8_t>(MenuHotKey(UpCaseLetter(caption[item.HotPos - 1])));
    }
  }
  uint8_t current = std::clamp<uint8_t>(MenuChoices[MenuLevel], 1, count);
  const auto boxRight = static_cast<uint8_t>(menu.Left + MenuBarWidth - 1);
  const auto boxTop = static_cast<uint8_t>(menu.Top + 1);
  const auto boxBottom = static_cast<uint8_t>(menu.Top + count);

  for (;;) {
    const uint16_t k = GetKeyOrClick();
    const auto ch = static_cast<uint8_t>(UpCaseLetter(static_cast<char>(k & 0xFF)));
    switch (k) {
      case key::kLeftClick:
        // Clicks outside the inner area, the frame included, are ignored.
        if (!PointerInBox(menu.Left, boxTop, boxRight, boxBottom)) continue;
        PaintPlain(menu, current);
        current = static_cast<uint8_t>(PointerRow() - menu.Top);
        PaintHighlighted(menu, current);
        // The pointer may have moved since the click: only a row that is
        // still under it is taken as the choice.
        if (PointerRow() - menu.Top == current) MenuResult = current;
        break;
      case key::kDown:
        MoveBar(menu, current, current < count ? static_cast<uint8_t>(current + 1) : current);
        continue;
      case key::kUp:
        MoveBar(menu, current, current > 1 ? static_cast<uint8_t>(current - 1) : current);
        continue;
      case key::kHome:
      case key::kPgUp:
        MoveBar(menu, current, 1);
        continue;
      case key::kEnd:
      case key::kPgDn:
        MoveBar(menu, current, count);
        continue;
      case key::kEnter:
      case key::kSpace:
        MenuResult = current;
        break;
      case key::kEsc:
      case key::kRightClick:
      case key::kMiddleClick:
      case key::kLeft:
      case key::kRight:
      case key::kF1:
      case key::kF10:
      case key::kAltX:
      case key::kAltQ:
        break;
      default: {
        int match = 0;
        for (uint8_t i = 0; i < count; ++i) {
          // The loop runs on after a match, so of two items with the same hot letter the later one
          // wins.
          if (hotKeys[i] == ch) match = i + 1;
        }
        if (match != 0) {
          MoveBar(menu, current, static_cast<uint8_t>(match));
          // A hot letter only moves the bar and remembers the item; the menu stays open until
          // Enter, Space or a click takes it.
          MenuChoices[MenuLevel] = current;
        }
        continue;
      }
    }
    MenuChoices[MenuLevel] = current;
    return k;
  }
}

// The whole row is blanked first so that a shorter text leaves nothing of the previous one. Text
// starts in column 2, and 79 characters fill the row to column 80.
void ShowMenuHelp(uint8_t row, const std::string& text, uint8_t fore, uint8_t back) {
  if (row == 0 || row > 25) return;
  WriteAt(1, row, BlankLine, back, back);
  if (!text.empty()) WriteAt(2, row, text.substr(0, 79), fore, back);
}

// Leaves WindowDepth alone. DrawMenu compares the two counters, so if windows still count as open
// it would not draw a new box for those levels.
void ResetMenuState() {
  MenuLevel = 0;
  MenuChoices = {0, 1, 1, 1, 1, 1};
  MenuResult = 0;
  MenuRecords = {};
  MenuBarWidth = 0;
}

}  // namespace kestrum
