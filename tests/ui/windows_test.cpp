// Windows, frames, shadows and text placement at exact cells.
#include <gtest/gtest.h>

#include "machine/input/speaker.h"
#include "tests/support/screen_rect.h"
#include "tests/support/ui_fixture.h"
#include "ui/kit_calls.h"

namespace kestrum::test {
namespace {

using WindowsTest = UiTest;

TEST_F(WindowsTest, FrameLeavesMarginColumnsAndPutsCornersInside) {
  Start();
  FillPattern();
  // The outer columns 20 and 60 stay blank margins, so the corners land on 21 and 59 with 37 line
  // cells between them. The margins still take the frame's colours: 12 on 4 gives 4 * 16 + 12 =
  // 4Ch.
  DrawFrame(20, 1, 60, 6, 12, 4);
  const std::string blank = " │" + std::string(37, ' ') + "│ ";
  EXPECT_TRUE(ScreenHolds(Screen(), {.x = 20,
                                     .y = 1,
                                     .text = {" ┌" + Times(37, "─") + "┐ ", blank, blank, blank,
                                              blank, " └" + Times(37, "─") + "┘ "},
                                     .attrs = std::vector(6, std::string(41, 'R')),
                                     .legend = {{'R', 0x4C}}}));
  // The fill pattern puts letter number i % 26 in cell i, counted from 0 along the rows: column 19
  // of row 1 is cell 18.
  EXPECT_EQ(Char(19, 1), 'a' + 18 % 26);  // outside untouched
  EXPECT_EQ(Char(61, 6), 'a' + (5 * 80 + 60) % 26);
  EXPECT_EQ(KitAttr(), 0x4C);
}

TEST_F(WindowsTest, ShadowPaintsAttributesBesideAndBelowTheFrame) {
  Start();
  FillPattern();
  const std::string before = Screen();
  DrawShadow(ColBlack, 21, 2, 58, 5);
  // DrawShadow takes the area inside the frame, not the frame. For area 21..58 the frame stands at
  // 59 and its margin at 60, so the shadow beside covers x2 + 3 and x2 + 4, rows y1 to y2 + 1.
  // Below, it covers row y2 + 2 from x1 + 1 to x2 + 4.
  auto shaded = [](int x, int y) {
    return ((x == 61 || x == 62) && y >= 2 && y <= 6) || (y == 7 && x >= 22 && x <= 62);
  };
  const std::string after = Screen();
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      // A cell is two bytes, character then attribute, so i + 1 is the attribute of the cell at i.
      const size_t i = static_cast<size_t>(((y - 1) * 80 + (x - 1)) * 2);
      ASSERT_EQ(after[i], before[i]) << "character changed at " << x << "," << y;
      if (shaded(x, y)) {
        ASSERT_EQ(static_cast<uint8_t>(after[i + 1]), 0x07) << x << "," << y;
      } else {
        ASSERT_EQ(after[i + 1], before[i + 1]) << x << "," << y;
      }
    }
  }
}

TEST_F(WindowsTest, BrightShadowShadesAndStopsAtTheScreenEdge) {
  Start();
  FillPattern();
  DrawShadow(9, 70, 23, 77, 24);  // beside: 80 and 81; below: row 26
  // Colour 9 replaces characters by B0h as well, where black changes attributes only. Column 80 is
  // 77 + 3, the first shadow column and the last on the screen.
  EXPECT_EQ(Char(80, 23), 0xB0);
  EXPECT_EQ(Attr(80, 25), 0x09);
  EXPECT_NE(Char(1, 1), 0xB0);  // column 81 did not wrap into the next row
  EXPECT_NE(Char(79, 24), 0xB0);
}

TEST_F(WindowsTest, CentredTextStartsAtTheGivenColumns) {
  Start();
  struct Case {
    size_t length;
    int column;
  };
  // The start column is 40 - length div 2: 24 gives 40 - 12 = 28 and 23 gives 40 - 11 = 29, so an
  // odd length leans right.
  for (const Case c : {Case{24, 28}, Case{23, 29}, Case{1, 40}, Case{2, 39}}) {
    // Fresh dots each round: the 24 characters of the first case begin at column 28, just where
    // the second case expects a dot.
    FillBox(1, 5, 80, 5, '.', 7, 0);
    WriteCentredAt(5, std::string(c.length, 'X'), 14, 4);
    EXPECT_EQ(Char(c.column - 1, 5), '.') << c.length;
    EXPECT_EQ(Char(c.column, 5), 'X') << c.length;
    EXPECT_EQ(Attr(c.column, 5), 0x4E);
    EXPECT_EQ(Char(c.column + static_cast<int>(c.length), 5), '.') << c.length;
  }
}

TEST_F(WindowsTest, CentredLinesThroughTheConsole) {
  Start();
  TextFore = 7;
  TextBack = 1;
  SetKitWindow(1, 1, 80, 25);
  FillBox(1, 1, 80, 2, '.', 7, 0);
  // The line is blanked over 79 columns, then the text starts at 79 div 2 - 10 div 2 + 2 = 36.
  WriteCentredLine("0123456789");
  EXPECT_EQ(Text(1, 36, 45), "0123456789");
  EXPECT_EQ(Char(35, 1), ' ');
  EXPECT_EQ(Char(79, 1), ' ');
  EXPECT_EQ(Char(80, 1), '.');  // the blank run is one short of the window
  EXPECT_EQ(Attr(36, 1), 0x17);
  EXPECT_EQ(CursorRow(), 2);
  EXPECT_EQ(CursorColumn(), 1);

  // The bright form adds a space on each side in the bright colour too, so 1Fh runs from 35 to 46
  // around text that still starts at 36. Only the text's foreground is raised, 7 + 8 = 15, and the
  // kit's attribute is back at 17h afterwards.
  WriteCentredLineBright("0123456789");
  EXPECT_EQ(Text(2, 35, 46), " 0123456789 ");
  EXPECT_EQ(Attr(35, 2), 0x1F);
  EXPECT_EQ(Attr(46, 2), 0x1F);
  EXPECT_EQ(Attr(34, 2), 0x17);
  EXPECT_EQ(Char(79, 2), '.');  // two short
  EXPECT_EQ(KitAttr(), 0x17);
  EXPECT_EQ(CursorRow(), 3);
}

TEST_F(WindowsTest, CentredLineInTheConsoleWindowScrollsAtItsBottom) {
  Start();
  SetKitWindow(5, 10, 77, 23);
  // Row 14 is the window's last, screen row 23. Ending the line there scrolls the window, so the
  // text is found on row 22 while the cursor stays on window row 14.
  MoveCursor(1, 14);
  WriteCentredLine("Bottom");
  // Window width less one is 72: the text starts at window column 36 - 3 + 2 = 35.
  EXPECT_EQ(Text(22, 5 + 34, 5 + 39), "Bottom");
  EXPECT_EQ(CursorRow(), 14);
}

TEST_F(WindowsTest, WindowStackRefusesASixthAndRestoresEverything) {
  Start();
  FillPattern();
  SetKitWindow(5, 10, 77, 23);
  MoveCursor(7, 3);
  const std::string first = Screen();
  struct Saved {
    std::string screen;
    uint8_t col, row, x1, y1, x2, y2;
  };
  std::vector<Saved> states;
  for (int k = 0; k < 5; ++k) {
    // Taken before the window opens, so states[k] is what closing back to depth k must bring back.
    Saved s{Screen(), CursorColumn(), CursorRow(), 0, 0, 0, 0};
    GetKitWindow(s.x1, s.y1, s.x2, s.y2);
    states.push_back(s);
    // Each window lies 5 columns right of and 2 rows below the last, so their frames overlap and a
    // wrong restore order would show on the screen.
    OpenWindow(15, 3, static_cast<uint8_t>(10 + 5 * k), static_cast<uint8_t>(3 + 2 * k),
               static_cast<uint8_t>(30 + 5 * k), static_cast<uint8_t>(4 + 2 * k));
    EXPECT_EQ(WindowDepth, k + 1);
  }
  const std::string fifth = Screen();
  uint8_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  GetKitWindow(x1, y1, x2, y2);
  // With the cursor on beforehand, the CursorShown check below proves that the refused call itself
  // switched it off.
  CursorOn();
  OpenWindow(15, 2, 1, 20, 70, 22);
  EXPECT_EQ(WindowDepth, 5);
  EXPECT_EQ(Screen(), fifth);
  uint8_t a = 0, b = 0, c = 0, d = 0;
  GetKitWindow(a, b, c, d);
  EXPECT_EQ(std::tie(a, b, c, d), std::tie(x1, y1, x2, y2));
  EXPECT_FALSE(CursorShown);  // switched off even so

  // Windows close in the reverse order of opening. Cursor positions are relative to the kit
  // window, so both must come back together for the cursor to stand where it did.
  for (int k = 4; k >= 0; --k) {
    CloseWindows(1);
    EXPECT_EQ(WindowDepth, k);
    const Saved& s = states[static_cast<size_t>(k)];
    EXPECT_EQ(Screen(), s.screen) << k;
    EXPECT_EQ(CursorColumn(), s.col);
    EXPECT_EQ(CursorRow(), s.row);
    GetKitWindow(a, b, c, d);
    EXPECT_EQ(std::tie(a, b, c, d), std::tie(s.x1, s.y1, s.x2, s.y2));
  }
  EXPECT_EQ(Screen(), first);
  EXPECT_EQ(CursorColumn(), 7);
  EXPECT_EQ(CursorRow(), 3);
}

TEST_F(WindowsTest, OpenWindowDrawsAreaFrameAndMargins) {
  Start();
  FillPattern();
  OpenWindow(11, 15, 30, 10, 40, 11);  // background 15 becomes 0
  // The area 30..40 x 10..11, its frame around it, a margin column each side.
  const std::string inside = " │" + std::string(11, ' ') + "│ ";
  EXPECT_TRUE(ScreenHolds(Screen(), {.x = 28,
                                     .y = 9,
                                     .text = {" ┌" + Times(11, "─") + "┐ ", inside, inside,
                                              " └" + Times(11, "─") + "┘ "},
                                     .attrs = std::vector(4, std::string(15, 'C')),
                                     .legend = {{'C', 0x0B}}}));
  EXPECT_EQ(Char(27, 10), 'a' + (9 * 80 + 26) % 26);  // outside the frame rectangle
  EXPECT_EQ(KitAttr(), 0x0B);
  uint8_t a = 0, b = 0, c = 0, d = 0;
  // The kit window becomes the bare area without frame or margins, so console text cannot
  // overwrite the border.
  GetKitWindow(a, b, c, d);
  EXPECT_EQ(a, 30);
  EXPECT_EQ(b, 10);
  EXPECT_EQ(c, 40);
  EXPECT_EQ(d, 11);
  // The stack counts from 1: the window opened at depth 0 is entry 1.
  EXPECT_EQ(WindowStack[1].AreaX1, 30);
  EXPECT_EQ(WindowStack[1].AreaY2, 11);
}

TEST_F(WindowsTest, CloseWindowsCountsAndSetsTextColours) {
  Start();
  const std::string first = Screen();
  CloseWindows(0);
  EXPECT_EQ(WindowDepth, 0);
  OpenWindow(15, 4, 30, 10, 40, 10);
  // A count of 0 closes nothing, even with a window open.
  CloseWindows(0);
  EXPECT_EQ(WindowDepth, 1);
  // Changed while the window is open, to show that closing sets the attribute from these two, 2 *
  // 16 + 14 = 2Eh, and not from a value saved at opening.
  TextFore = 14;
  TextBack = 2;
  // Asking for more windows than are open closes those there are and stops at depth 0.
  CloseWindows(3);
  EXPECT_EQ(WindowDepth, 0);
  EXPECT_EQ(Screen(), first);
  EXPECT_EQ(KitAttr(), 0x2E);
}

TEST_F(WindowsTest, CentredWindowWithShadow) {
  Start();
  FillPattern();
  OpenCentredWindow("Another Diskette [Yes/No]?", 21, 21, 13, 5);  // 26 characters
  uint8_t a = 0, b = 0, c = 0, d = 0;
  GetKitWindow(a, b, c, d);
  // Centred text of 26 characters would start at 40 - 13 = 27 and end at 52. The area begins one
  // column before it and ends two after, hence 26..54.
  EXPECT_EQ(a, 26);
  EXPECT_EQ(c, 54);
  // The area 26..54 on row 21, its frame around it and a margin column each
  // side, in 13 on 5.
  EXPECT_TRUE(ScreenHolds(
      Screen(), {.x = 24,
                 .y = 20,
                 .text = {" ┌" + Times(29, "─") + "┐ ", " │" + std::string(29, ' ') + "│ ",
                          " └" + Times(29, "─") + "┘ "},
                 .attrs = std::vector(3, std::string(33, 'W')),
                 .legend = {{'W', 0x5D}}}));
  EXPECT_EQ(Attr(57, 21), 0x07);  // shadow beside
  EXPECT_EQ(Attr(58, 22), 0x07);
  EXPECT_EQ(Attr(27, 23), 0x07);  // shadow below
  EXPECT_NE(Attr(26, 23), 0x07);
  CloseWindows(1);
}

TEST_F(WindowsTest, ScreenSlotsKeepScreenCursorAndWindow) {
  Start();
  RestoreScreen(2);  // never saved: ignored
  FillPattern();
  SetKitWindow(5, 10, 77, 23);
  MoveCursor(4, 2);
  SaveScreen(2);
  SaveScreen(3);  // ignored
  const std::string saved = Screen();
  // Window and screen are both changed here, so the checks below can pass only if the slot brings
  // them back.
  SetKitWindow(1, 1, 80, 25);
  FillBox(1, 1, 80, 25, ' ', 7, 0);
  RestoreScreen(2);
  EXPECT_EQ(Screen(), saved);
  EXPECT_EQ(CursorColumn(), 4);
  EXPECT_EQ(CursorRow(), 2);
  uint8_t a = 0, b = 0, c = 0, d = 0;
  GetKitWindow(a, b, c, d);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 10);
  EXPECT_EQ(c, 77);
  EXPECT_EQ(d, 23);
  EXPECT_TRUE(ScreenSlots[1].Allocated);  // the screen the program found
}

TEST_F(WindowsTest, PanelHasHalfBlocksTopAndBottom) {
  Start();
  DrawPanel(1, 2, 80, 24, 9, 1);
  // Rows 2 to 24 are 23 rows. The first and last are then replaced by the half blocks, in the same
  // 9 on 1 as the rest.
  std::vector<std::string> rows(23, std::string(80, ' '));
  rows.front() = Times(80, "▀");
  rows.back() = Times(80, "▄");
  EXPECT_TRUE(ScreenHolds(Screen(), {.x = 1,
                                     .y = 2,
                                     .text = rows,
                                     .attrs = std::vector(23, std::string(80, 'P')),
                                     .legend = {{'P', 0x19}}}));
}

TEST_F(WindowsTest, UpperCasingTouchesOnlyAToZ) {
  // The characters next to the letter ranges, ` and { around a..z and @ before A, catch a bound
  // that is off by one. Bytes from 80h up stay as they are, accented letters included.
  EXPECT_EQ(UpperString("abc xyz\x82\x84{`@Z"), "ABC XYZ\x82\x84{`@Z");
  EXPECT_EQ(UpCaseLetter('q'), 'Q');
  EXPECT_EQ(UpCaseLetter(static_cast<uint8_t>(0x87)), 0x87);
}

TEST_F(WindowsTest, WaitForKeyIgnoresKeysPressedBefore) {
  tm.config.keys = "b";
  Start();
  m().memory().PushKey(0x1E61);  // 'a' typed ahead
  // The high byte is the scan code and the low byte the character: 30h and 62h for the scripted b.
  // The a put in the buffer earlier is dropped.
  EXPECT_EQ(WaitForKey(), 0x3062);
  EXPECT_EQ(LastKey, 0x3062);
}

TEST_F(WindowsTest, SpeakerEffectsEndSilent) {
  Start();
  // Time is read again before the second effect, so each figure covers one effect alone.
  uint64_t start = NowMs();
  TwoToneBeep();
  EXPECT_EQ(NowMs() - start, 170u);
  EXPECT_FALSE(m().speaker().Sounding());
  start = NowMs();
  SoundRise();
  EXPECT_EQ(NowMs() - start, 1u);
  EXPECT_FALSE(m().speaker().Sounding());
  SoundFall();
  EXPECT_FALSE(m().speaker().Sounding());
}

}  // namespace
}  // namespace kestrum::test
