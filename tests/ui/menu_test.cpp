// The choice menu: the prompt menu's cells, keys, hot letters, the mouse.
#include <gtest/gtest.h>

#include "machine/input/mouse.h"
#include "tests/support/screen_rect.h"
#include "tests/support/ui_fixture.h"

namespace kestrum::test {
namespace {

// Left is the first caption column and Top the frame's row, so item i lies on row 3 + i and the 7
// letters of "Proceed" fill columns 66 to 72. Attributes combine as background * 16 + foreground:
// the bar is 1 * 16 + 15 = 1Fh.
MenuRecord PromptMenu() {
  MenuRecord menu;
  menu.Left = 66;
  menu.Top = 3;
  menu.ItemFore = 0;
  menu.ItemBack = 7;
  menu.FrameFore = 0;
  menu.HotFore = 4;
  menu.HotBack = 7;
  menu.BarFore = 15;
  menu.BarBack = 1;
  menu.Count = 4;
  const char* captions[] = {"Proceed", "Skip", "All", "Quit"};
  for (int i = 0; i < 4; ++i) {
    menu.Items[static_cast<size_t>(i)].Caption = captions[i];
    menu.Items[static_cast<size_t>(i)].HotPos = 1;
  }
  return menu;
}

class MenuTest : public UiTest {
 protected:
  // Codes go into the keyboard buffer before RunMenu reads them, scan code in the high byte and
  // character in the low one: 1C0Dh is Enter.
  void Keys(std::initializer_list<uint16_t> codes) {
    for (const uint16_t c : codes) m().memory().PushKey(c);
  }
  // The highlighted item: the row whose first cell has the bar's background.
  int Highlighted() {
    // 0 means no highlighted row and -1 more than one, so a bar left behind on its old row fails
    // the comparison.
    int found = 0;
    for (int i = 1; i <= 4; ++i) {
      if ((Attr(67, 3 + i) >> 4) == 1) found = found ? -1 : i;
    }
    return found;
  }
};

TEST_F(MenuTest, PromptMenuCells) {
  Start();
  FillPattern();
  const std::string before = Screen();
  DrawMenu(PromptMenu(), 1);
  EXPECT_EQ(WindowDepth, 1);
  // The frame with a margin column each side; item 1 highlighted, its hot
  // letter in HotFore on BarBack, the bar covering the longest caption; the
  // others plain.
  EXPECT_TRUE(ScreenHolds(
      Screen(), {.x = 64,
                 .y = 3,
                 .text = {" ┌" + Times(7, "─") + "┐ ", " │Proceed│ ", " │Skip   │ ", " │All    │ ",
                          " │Quit   │ ", " └" + Times(7, "─") + "┘ "},
                 .attrs = {"P..........", "P.hBBBBBB..", "P.Hpppppp..", "P.Hpppppp..",
                           "P.Hpppppp..", "P.........."},
                 .legend = {{'P', 0x70}, {'p', 0x70}, {'h', 0x14}, {'B', 0x1F}, {'H', 0x74}}}));
  // The box covers columns 64 to 74 and rows 3 to 8. Its shadow is two columns wide on the right,
  // starting one row down, and one row high below; it keeps the characters and sets their
  // attribute to 07h.
  auto shadowed = [](int x, int y) {
    return ((x == 75 || x == 76) && y >= 4 && y <= 8) || (y == 9 && x >= 67 && x <= 76);
  };
  const std::string after = Screen();
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      if (x >= 64 && x <= 74 && y >= 3 && y <= 8) continue;
      const size_t i = static_cast<size_t>(((y - 1) * 80 + (x - 1)) * 2);
      EXPECT_EQ(after[i], before[i]) << x << "," << y;
      if (shadowed(x, y)) {
        EXPECT_EQ(static_cast<uint8_t>(after[i + 1]), 0x07) << x << "," << y;
      } else {
        EXPECT_EQ(after[i + 1], before[i + 1]) << x << "," << y;
      }
    }
  }
  CloseWindows(1);
  EXPECT_EQ(Screen(), before);
}

TEST_F(MenuTest, KeysMoveTheBarAndEndTheMenu) {
  struct Case {
    std::vector<uint16_t> keys;
    uint16_t result;
    uint8_t menuResult;  // 9: left as it was
    int highlighted;
  };
  // A hot letter only moves the bar; RunMenu returns the key that ends the menu. Enter and Space
  // store the choice, while the last five, Left, Right, F1, F10 and Alt-X, end it at once and
  // leave MenuResult alone.
  const Case cases[] = {
      {{0x1F73, 0x1C0D}, 0x1C0D, 2, 2},                  // s, Enter
      {{0x1F53, 0x3920}, 0x3920, 2, 2},                  // S, Space
      {{0x1F73, 0x2C7A, 0x1C0D}, 0x1C0D, 2, 2},          // s, z (no hot letter), Enter
      {{0x4800, 0x1C0D}, 0x1C0D, 1, 1},                  // Up on the first stays
      {{0x4F00, 0x5000, 0x1C0D}, 0x1C0D, 4, 4},          // End, Down on the last stays
      {{0x5100, 0x4700, 0x5000, 0x1C0D}, 0x1C0D, 2, 2},  // PgDn, Home, Down
      {{0x4900, 0x1E61, 0x1C0D}, 0x1C0D, 3, 3},          // PgUp, a
      {{0x5000, 0x011B}, 0x011B, 9, 2},                  // Esc keeps MenuResult
      {{0x1071, 0x1000}, 0x1000, 9, 4},                  // q moves, Alt-Q ends
      {{0x4B00}, 0x4B00, 9, 1},
      {{0x4D00}, 0x4D00, 9, 1},
      {{0x3B00}, 0x3B00, 9, 1},
      {{0x4400}, 0x4400, 9, 1},
      {{0x2D00}, 0x2D00, 9, 1},
  };
  for (const Case& c : cases) {
    // MenuChoices outlives a window, so without this reset the bar would open on the item the case
    // before had left.
    ResetMenuState();
    ResetWindowState();
    TestMachine machine;
    machine.Start();
    InitScreen();
    MenuResult = 9;
    DrawMenu(PromptMenu(), 1);
    for (const uint16_t k : c.keys) machine.m().memory().PushKey(k);
    EXPECT_EQ(RunMenu(), c.result) << c.keys.size();
    EXPECT_EQ(MenuResult, c.menuResult) << c.result;
    EXPECT_EQ(MenuChoices[1], c.highlighted) << c.result;
    // An empty buffer shows that RunMenu took every key of the case and ended on the last one.
    uint16_t left = 0;
    EXPECT_FALSE(machine.m().memory().PeekKey(left));
    rtl::ExitProc = nullptr;
  }
}

TEST_F(MenuTest, RedrawAtTheSameLevelRemembersTheChoiceAndKeepsOneWindow) {
  Start();
  DrawMenu(PromptMenu(), 1);
  Keys({0x1071, 0x011B});  // q, Esc
  EXPECT_EQ(RunMenu(), 0x011B);
  EXPECT_EQ(Highlighted(), 4);
  DrawMenu(PromptMenu(), 1);
  EXPECT_EQ(WindowDepth, 1);
  EXPECT_EQ(Highlighted(), 4);  // only the highlight is repainted
  // The choice belongs to the menu level and not to the window, so it survives the close.
  CloseWindows(1);
  DrawMenu(PromptMenu(), 1);
  EXPECT_EQ(Highlighted(), 4);  // a fresh window opens on the remembered item
  Keys({0x1C0D});
  EXPECT_EQ(RunMenu(), 0x1C0D);
  EXPECT_EQ(MenuResult, 4);
  CloseWindows(1);
}

TEST_F(MenuTest, HelpLinesOnTheirRowsOnly) {
  Start();
  FillPattern();
  MenuRecord menu = PromptMenu();
  menu.Items[0].Help = "Rename the file to .KRX";
  menu.Items[0].HelpRow = 24;
  menu.Items[0].HelpFore = 14;
  menu.Items[0].HelpBack = 4;
  const std::string row25 = Text(25, 1, 80);
  DrawMenu(menu, 1);
  EXPECT_EQ(Text(24, 1, 25), " Rename the file to .KRX ");
  // 44h is the blank margin, background on background; the text itself is 4 * 16 + 14 = 4Eh.
  EXPECT_EQ(Attr(1, 24), 0x44);
  EXPECT_EQ(Attr(2, 24), 0x4E);
  EXPECT_EQ(Char(80, 24), ' ');
  // Taken after the draw, so the comparison shows that the old help line stays when the bar moves
  // to an item without one.
  const std::string row24 = Text(24, 1, 80);
  Keys({0x5000, 0x011B});  // to Skip, which has no help line
  RunMenu();
  EXPECT_EQ(Text(24, 1, 80), row24);
  EXPECT_EQ(Text(25, 1, 80), row25);
  ShowMenuHelp(26, "beyond", 7, 0);  // nothing drawn
  ShowMenuHelp(0, "none", 7, 0);
  EXPECT_EQ(Text(25, 1, 80), row25);
  ShowMenuHelp(25, "", 7, 2);
  EXPECT_EQ(Text(25, 1, 80), std::string(80, ' '));
  EXPECT_EQ(Attr(40, 25), 0x22);
}

TEST_F(MenuTest, ClickInsideChoosesTheRowUnderThePointer) {
  machine::Machine& mach = Start();
  DrawMenu(PromptMenu(), 1);
  // Row 6 is item 3 (6 - 3), and column 70 lies within the captions. The press and release come
  // before RunMenu, which must still find them.
  mach.mouse().Move(70, 6);
  mach.mouse().SetButtons(machine::mouse_button::kLeft);
  mach.mouse().SetButtons(0);
  EXPECT_EQ(RunMenu(), 0xEF00);
  EXPECT_EQ(MenuResult, 3);
  EXPECT_EQ(MenuChoices[1], 3);
  EXPECT_EQ(Highlighted(), 3);
}

TEST_F(MenuTest, ClickOutsideTheItemsIsIgnored) {
  // Column 73 on row 5 is the right frame beside item 2, and row 3 is the top frame. Had either
  // click counted, the menu would have ended before Enter.
  tm.config.keys = "click:left:73:5 click:left:66:3 Enter";
  Start();
  DrawMenu(PromptMenu(), 1);
  EXPECT_EQ(RunMenu(), 0x1C0D);
  EXPECT_EQ(MenuResult, 1);
}

TEST_F(MenuTest, RightAndMiddleButtonsEndWithoutAChoice) {
  tm.config.keys = "click:right:68:5";
  Start();
  // 7 is no item number, so finding it again shows that the click on Skip's row stored nothing.
  MenuResult = 7;
  DrawMenu(PromptMenu(), 1);
  EXPECT_EQ(RunMenu(), 0xEE00);
  EXPECT_EQ(MenuResult, 7);
}

TEST_F(MenuTest, HebrewHotLettersMapToTheirLatinKeys) {
  // Indexed by code - 80h: 99h gives position 25, which is A.
  const char keys[] = "TCDSVUZJYHLFKONIBXG;P.MERA,";
  for (int code = 0x80; code <= 0x9A; ++code) {
    EXPECT_EQ(MenuHotKey(static_cast<char>(code)), keys[code - 0x80]) << std::hex << code;
  }
  EXPECT_EQ(MenuHotKey('p'), 'P');
  EXPECT_EQ(MenuHotKey('7'), '7');
  EXPECT_EQ(MenuHotKey(static_cast<char>(0xA0)), static_cast<char>(0xA0));

  Start();
  MenuRecord menu = PromptMenu();
  menu.Items[2].Caption = "\x99\x8A\x8A";  // hot letter 99h sits on the A key
  DrawMenu(menu, 1);
  Keys({0x1E61, 0x1C0D});
  EXPECT_EQ(RunMenu(), 0x1C0D);
  EXPECT_EQ(MenuResult, 3);
}

TEST_F(MenuTest, LastOfSeveralMatchingHotLettersWins) {
  Start();
  MenuRecord menu = PromptMenu();
  menu.Items[1].Caption = "Stop";
  menu.Items[3].Caption = "Save";
  DrawMenu(menu, 1);
  // S matches items 2 and 4; one press goes straight to 4 and does not stop at the first match.
  Keys({0x1F73, 0x1C0D});
  RunMenu();
  EXPECT_EQ(MenuResult, 4);
}

}  // namespace
}  // namespace kestrum::test
