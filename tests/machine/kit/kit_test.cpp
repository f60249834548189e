// The screen kit: console output, the kit window, direct writes, mouse clicks.
#include <gtest/gtest.h>

#include "machine/input/mouse.h"
#include "machine/input/speaker.h"
#include "machine/video/video.h"
#include "tests/support/ui_fixture.h"

namespace kestrum::test {
namespace {

using KitTest = UiTest;

TEST_F(KitTest, ConsoleWritesInWindowWrapsAndScrollsWithinIt) {
  machine::Machine& mach = Start(false);
  machine::Kit& kit = mach.kit();
  // The window is not cleared first, so pattern cells left in it show exactly which cells a write
  // or scroll touched.
  FillPattern();
  const std::string before = Screen();
  // Screen coordinates count from 1 and include both corners; the cursor positions below count
  // from the window's own corner.
  kit.SetKitWindow(10, 5, 14, 6);  // five columns, two rows
  kit.SetKitAttr(0x1E);
  kit.Write("abcdefg");  // wraps after five characters
  EXPECT_EQ(Text(5, 10, 14), "abcde");
  EXPECT_EQ(Text(6, 10, 11), "fg");
  EXPECT_EQ(Attr(10, 5), 0x1E);
  EXPECT_EQ(kit.CursorColumn(), 3);
  EXPECT_EQ(kit.CursorRow(), 2);
  kit.WriteLine("h");                   // line end on the last row scrolls the window
  EXPECT_EQ(Text(5, 10, 14), "fghwx");  // the row moved up, pattern cells included
  // The row scrolled in is blank and takes the kit's current attribute, not the pattern's.
  EXPECT_EQ(Text(6, 10, 14), "     ");
  EXPECT_EQ(Attr(14, 6), 0x1E);
  EXPECT_EQ(kit.CursorColumn(), 1);
  EXPECT_EQ(kit.CursorRow(), 2);
  // Nothing outside the window moved.
  const std::string after = Screen();
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      if (x >= 10 && x <= 14 && (y == 5 || y == 6)) continue;
      // A cell is two bytes, character then attribute, so row 2 column 1 starts at offset 160.
      // Comparing both bytes also catches a stray colour change.
      const size_t i = static_cast<size_t>(((y - 1) * 80 + (x - 1)) * 2);
      ASSERT_EQ(after.substr(i, 2), before.substr(i, 2)) << x << "," << y;
    }
  }
}

TEST_F(KitTest, FinishedConsoleLinesReachTheHeadlessOutput) {
  machine::Kit& kit = Start(false).kit();
  kit.SetKitWindow(5, 10, 77, 23);
  kit.ClearKitWindow();
  // Two writes make up one output line, and the blanks at its end are dropped.
  kit.Write("Scanning ");
  kit.WriteLine("C:\\DOS   ");
  // Lines the window wraps (after its 73 columns) are still one line each,
  // a blank at the wrap included; a line of exactly the width adds no blank one.
  const std::string wide = std::string(72, 'w') + " x";
  const std::string full(73, 'f');
  kit.WriteLine(wide);
  kit.WriteLine(full);
  kit.WriteLine(std::string(150, 'v'));
  // Has no line end, so it must not appear in the expected output.
  kit.Write("not finished");
  EXPECT_EQ(tm.console.str(),
            "Scanning C:\\DOS\n" + wide + "\n" + full + "\n" + std::string(150, 'v') + "\n");
}

TEST_F(KitTest, ControlCharactersActAsOnAConsole) {
  machine::Kit& kit = Start(false).kit();
  kit.ClearKitWindow();
  kit.Write("abc\rX");
  EXPECT_EQ(Text(1, 1, 3), "Xbc");
  // X left the cursor in column 2: the first \b reaches column 1 and the second has nowhere
  // further to go, so Y lands on the X.
  kit.Write("\b\bY");  // back without rubbing out
  EXPECT_EQ(Text(1, 1, 3), "Ybc");
  const uint32_t tones = m().speaker().Tones();
  // The bell counts as one tone, is already over when Write returns, and writes no cell.
  kit.Write("\a");
  EXPECT_EQ(m().speaker().Tones(), tones + 1);
  EXPECT_FALSE(m().speaker().Sounding());
  EXPECT_EQ(Text(1, 1, 3), "Ybc");
  kit.Write("\n");
  EXPECT_EQ(kit.CursorRow(), 2);
  EXPECT_EQ(kit.CursorColumn(), 2);  // a bare line feed keeps the column
}

TEST_F(KitTest, HardwareCursorFollowsTheKitCursor) {
  machine::Machine& mach = Start(false);
  mach.kit().SetKitWindow(5, 10, 77, 23);
  mach.kit().Write("ab");
  int column = -1, row = -1;
  mach.video().GetCursorPosition(column, row);
  EXPECT_EQ(column, 6);  // 0-based: window column 3 is screen column 7
  EXPECT_EQ(row, 9);
  // The far corner of a window 73 columns by 14 rows: 5 + 73 - 1 is screen column 77, which is 76
  // counted from 0, and row 23 likewise becomes 22.
  mach.kit().MoveCursor(73, 14);
  mach.video().GetCursorPosition(column, row);
  EXPECT_EQ(column, 76);
  EXPECT_EQ(row, 22);
}

TEST_F(KitTest, RejectedWindowsAndCursorMovesKeepTheOldState) {
  machine::Kit& kit = Start(false).kit();
  kit.SetKitWindow(5, 10, 77, 23);
  kit.MoveCursor(3, 4);
  struct Case {
    int x1, y1, x2, y2;
  };
  // The first two have their corners the wrong way round; the others reach one cell beyond an edge
  // of the screen.
  for (const Case c : {Case{10, 1, 9, 5}, Case{1, 6, 5, 5}, Case{0, 1, 80, 25}, Case{1, 1, 81, 25},
                       Case{1, 1, 80, 26}, Case{1, 0, 80, 25}}) {
    kit.SetKitWindow(c.x1, c.y1, c.x2, c.y2);
    // Starting at 0 makes a value that GetKitWindow fails to fill in show up as a mismatch.
    int a = 0, b = 0, cc = 0, d = 0;
    kit.GetKitWindow(a, b, cc, d);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 10);
    EXPECT_EQ(cc, 77);
    EXPECT_EQ(d, 23);
    EXPECT_EQ(kit.CursorColumn(), 3);
    EXPECT_EQ(kit.CursorRow(), 4);
  }
  // The window is 73 by 14, so each of these moves is just one step outside it.
  for (const auto& [x, y] :
       {std::pair{0, 1}, std::pair{74, 1}, std::pair{1, 15}, std::pair{1, 0}}) {
    kit.MoveCursor(x, y);
    EXPECT_EQ(kit.CursorColumn(), 3);
    EXPECT_EQ(kit.CursorRow(), 4);
  }
  kit.MoveCursor(73, 14);
  EXPECT_EQ(kit.CursorColumn(), 73);
  // An accepted window sends the cursor to its top left corner, unlike the rejected ones above.
  kit.SetKitWindow(1, 1, 80, 25);
  EXPECT_EQ(kit.CursorColumn(), 1);
  EXPECT_EQ(kit.CursorRow(), 1);
}

TEST_F(KitTest, DirectWriteRunsOverRowEndsButNeverLeavesTheScreen) {
  machine::Machine& mach = Start(false);
  machine::Kit& kit = mach.kit();
  // The screen takes 80 * 25 * 2 = 4000 bytes, so offset 4000 is the first byte after it.
  const uint8_t guard = mach.memory().ReadByte(machine::Memory::Linear(0xB800, 4000));
  kit.DirectWrite("ABCD", 1, 79, 0x4F);
  EXPECT_EQ(Text(1, 79, 80), "AB");
  EXPECT_EQ(Text(2, 1, 2), "CD");
  // Only two cells are left on the last row; Y and Z are dropped and don't wrap to the top.
  kit.DirectWrite("WXYZ", 25, 79, 0x4F);
  EXPECT_EQ(Text(25, 79, 80), "WX");
  EXPECT_EQ(mach.memory().ReadByte(machine::Memory::Linear(0xB800, 4000)), guard);
  // Asks for five cells from column 78, of which three exist. Offset 4001, checked below, is where
  // the attribute of the fourth would go.
  kit.DirectAttr(5, 25, 78, 0x21);
  EXPECT_EQ(Attr(80, 25), 0x21);
  EXPECT_EQ(mach.memory().ReadByte(machine::Memory::Linear(0xB800, 4001)), 0);
  int column = -1, row = -1;
  mach.video().GetCursorPosition(column, row);
  EXPECT_EQ(column, 0);  // the cursor did not move
  // ReadCell takes row before column and returns the character in the high byte, the reverse of
  // the order in memory.
  EXPECT_EQ(kit.ReadCell(1, 80), ('B' << 8) | 0x4F);
}

TEST_F(KitTest, KitColoursKeepTheirBitsApart) {
  machine::Kit& kit = Start(false).kit();
  kit.SetKitAttr(0x07);
  // 12 & 7 is 4, which goes into bits 4 to 6 and leaves the foreground 7 alone: 0x47.
  kit.SetKitBack(12);  // only the low three bits: red
  EXPECT_EQ(kit.KitAttr(), 0x47);
  // 14 fills the low four bits and the added 16 becomes the blink bit: 0x80 + 0x40 + 0x0E = 0xCE.
  kit.SetKitFore(14 + 16);  // blinking yellow
  EXPECT_EQ(kit.KitAttr(), 0xCE);
  // A colour without the 16 switches blinking off again, while the red background stays.
  kit.SetKitFore(2);
  EXPECT_EQ(kit.KitAttr(), 0x42);
}

TEST_F(KitTest, ClickCodeIsTheLargestCombinationHeldUntilRelease) {
  machine::Machine& mach = Start(false);
  machine::Kit& kit = mach.kit();
  kit.ResetMouse();
  ASSERT_TRUE(kit.MousePresent());
  kit.EnableMouseEvents();
  using namespace machine::mouse_button;
  struct Case {
    std::vector<uint8_t> states;  // button states one after the other, ending all up
    uint16_t code;
  };
  // In the third case the buttons go down and come up one at a time, yet it yields the single code
  // for left and right together, not one per button.
  const Case cases[] = {
      {{kLeft, 0}, 0xEF00},
      {{kRight, 0}, 0xEE00},
      {{kLeft, kLeft | kRight, kRight, 0}, 0xED00},
      {{kMiddle, 0}, 0xEC00},
      {{kMiddle, kMiddle | kLeft, 0}, 0xEB00},
      {{kRight | kMiddle, 0}, 0xEA00},
      {{kLeft, kLeft | kRight, kLeft | kRight | kMiddle, kLeft, 0}, 0xE900},
  };
  for (const Case& c : cases) {
    // Stops before the final 0, which is set separately below. A click already counts as waiting
    // while buttons are still down.
    for (size_t i = 0; i + 1 < c.states.size(); ++i) {
      mach.mouse().SetButtons(c.states[i]);
      EXPECT_TRUE(kit.ClickWaiting());
    }
    mach.mouse().SetButtons(0);
    EXPECT_TRUE(kit.ClickWaiting());
    // The buttons are all up by now, so the code has to come from what was held earlier. Reading
    // it uses the click up.
    EXPECT_EQ(kit.GetKeyOrClick(), c.code);
    EXPECT_FALSE(kit.ClickWaiting());
  }
  kit.DisableMouseEvents();
  mach.mouse().SetButtons(kLeft);
  EXPECT_FALSE(kit.ClickWaiting());
}

TEST_F(KitTest, KeysComeBeforeClicksAndKeyWaitingConsumesNothing) {
  machine::Machine& mach = Start(false);
  machine::Kit& kit = mach.kit();
  kit.ResetMouse();
  kit.EnableMouseEvents();
  // The click is complete before the key arrives, so the key coming out first shows precedence and
  // not order of arrival.
  mach.mouse().SetButtons(machine::mouse_button::kRight);
  mach.mouse().SetButtons(0);
  mach.memory().PushKey(0x1C0D);
  EXPECT_TRUE(kit.KeyWaiting());
  EXPECT_TRUE(kit.KeyWaiting());
  EXPECT_EQ(kit.GetKeyOrClick(), 0x1C0D);
  // False although the click is still pending: KeyWaiting looks at keys alone.
  EXPECT_FALSE(kit.KeyWaiting());
  EXPECT_EQ(kit.GetKeyOrClick(), 0xEE00);
}

TEST_F(KitTest, PointerBoxIncludesItsBounds) {
  machine::Machine& mach = Start(false);
  mach.mouse().Move(66, 4);
  EXPECT_TRUE(mach.kit().PointerInBox(66, 4, 72, 7));
  // The lower right corner still counts as inside; one column further, or one row above the top,
  // does not.
  mach.mouse().Move(72, 7);
  EXPECT_TRUE(mach.kit().PointerInBox(66, 4, 72, 7));
  EXPECT_EQ(mach.kit().PointerRow(), 7);
  mach.mouse().Move(73, 7);
  EXPECT_FALSE(mach.kit().PointerInBox(66, 4, 72, 7));
  mach.mouse().Move(66, 3);
  EXPECT_FALSE(mach.kit().PointerInBox(66, 4, 72, 7));
}

TEST_F(KitTest, TonesAtEighteenHertzOrLessAreIgnored) {
  machine::Machine& mach = Start(false);
  // The limit matches the PC timer, which divides about 1,193,180 Hz by a 16-bit count: 18 Hz
  // would need about 66,288, beyond 65,535, while 19 Hz needs about 62,799.
  mach.kit().ToneOn(18);
  EXPECT_FALSE(mach.speaker().Sounding());
  mach.kit().ToneOn(19);
  EXPECT_TRUE(mach.speaker().Sounding());
  mach.kit().ToneOff();
  EXPECT_FALSE(mach.speaker().Sounding());
}

TEST_F(KitTest, WaitMsPassesOnTheVirtualClock) {
  Start(false);
  const uint64_t start = NowMs();
  m().kit().WaitMs(170);
  // An exact match can be asked for because the wait moves the virtual clock, whatever real time
  // passes.
  EXPECT_EQ(NowMs() - start, 170u);
}

}  // namespace
}  // namespace kestrum::test
