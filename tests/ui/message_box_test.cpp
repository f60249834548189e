// The message box: layout, time-outs on the virtual clock, keys and clicks.
#include <gtest/gtest.h>

#include "tests/support/screen_rect.h"
#include "tests/support/ui_fixture.h"
#include "ui/message_box.h"

namespace kestrum::test {
namespace {

// The screen as it was while the box showed: the input script's Ctrl-Break
// reaches INT 1Bh, where this handler takes a copy, then arrives as key 0000h.
std::string gSnapshot;

class MessageBoxTest : public UiTest {
 protected:
  machine::Machine& StartWithSnapshot(const std::string& keys) {
    tm.config.keys = keys;
    machine::Machine& mach = Start();
    gSnapshot.clear();
    mach.interrupts().Install(0x1B, [](machine::Registers&) {
      gSnapshot = ScreenOf(machine::Current().video().Cells());
    });
    return mach;
  }
  static uint8_t SnapAttr(int x, int y) { return AttrIn(gSnapshot, x, y); }
  static std::string SnapText(int y, int x1, int x2) { return TextIn(gSnapshot, y, x1, x2); }
};

TEST_F(MessageBoxTest, WaitingBoxLayoutForTwentyEightCharactersAtColumn26) {
  StartWithSnapshot("Ctrl-Break");
  FillPattern();
  const std::string before = Screen();
  const std::string text = "Show the report now [Y/N]?!!";  // 28 characters
  ASSERT_EQ(text.size(), 28u);
  EXPECT_EQ(TimedMessageAt(text, 26, 9, 11, 15, 3, 5000), 0x0000);
  ASSERT_FALSE(gSnapshot.empty());
  // Frame from x - 1 to x + L + 2 = 25 .. 56, margins at 24 and 57; the text
  // in bright white, the rest in frameFore (the frame's refill leaves the
  // area so). The waiting text starts at x + 2 + (28 - 19) div 2 = 32.
  EXPECT_TRUE(ScreenHolds(
      gSnapshot,
      {.x = 24,
       .y = 8,
       .text = {" ┌" + Times(30, "─") + "┐ ", " │ " + text + " │ ",
                " └" + Times(5, "─") + "─ Waiting for a key ─" + Times(4, "─") + "┘ "},
       .attrs = {std::string(34, 'c'), "ccc" + std::string(28, 'W') + "ccc", std::string(34, 'c')},
       .legend = {{'c', 0x3B}, {'W', 0x3F}}}));
  // Shadow beside (58, 59 on rows 9 and 10) and below (row 11, 27 to 59).
  EXPECT_EQ(SnapAttr(58, 9), 0x07);
  EXPECT_EQ(SnapAttr(59, 10), 0x07);
  EXPECT_NE(SnapAttr(58, 8), 0x07);
  EXPECT_EQ(SnapAttr(27, 11), 0x07);
  EXPECT_EQ(SnapAttr(59, 11), 0x07);
  EXPECT_NE(SnapAttr(26, 11), 0x07);
  EXPECT_NE(SnapAttr(60, 11), 0x07);
  // Gone again, and the stack as before.
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(WindowDepth, 0);
  EXPECT_FALSE(CursorShown);
}

TEST_F(MessageBoxTest, WaitingTextWiderThanAShortMessage) {
  StartWithSnapshot("Ctrl-Break");
  TimedMessageAt("0123456789", 30, 12, 11, 15, 3, 5000);
  // From x - 3 to x + 15: two columns beyond the frame's right margin.
  EXPECT_EQ(SnapText(13, 27, 45), " Waiting for a key ");
  EXPECT_EQ(SnapAttr(45, 13), 0x3B);
}

TEST_F(MessageBoxTest, LongMessagesAreCutTo67) {
  StartWithSnapshot("~Ctrl-Break@2");  // check 1 is the flush, 2 the first step
  std::string text;
  for (int i = 0; i < 80; ++i) text.push_back(static_cast<char>('A' + i % 26));
  EXPECT_EQ(TimedMessage(text, 9, 11, 15, 3, 1500), 0x0000);
  // x = 40 - 67 div 2 = 7: the message takes columns 8 to 74.
  EXPECT_TRUE(ScreenHolds(gSnapshot, {.x = 6, .y = 9, .text = {"│ " + text.substr(0, 67) + " │"}}));
}

TEST_F(MessageBoxTest, TimeOutsCountHundredMillisecondSteps) {
  struct Case {
    int16_t timeoutMs;
    uint64_t steps;
  };
  Start();
  FillPattern();
  const std::string before = Screen();
  for (const Case c : {Case{0, 16}, Case{1500, 16}, Case{4999, 50}, Case{-1, 1}, Case{-30000, 1},
                       Case{99, 1}, Case{100, 2}, Case{1, 1}}) {
    const uint64_t start = NowMs();
    EXPECT_EQ(TimedMessage("VSAFE is resident in memory!", 9, 11, 15, 3, c.timeoutMs), 0xFFFF);
    EXPECT_EQ(NowMs() - start, 100 * c.steps) << c.timeoutMs;
    EXPECT_EQ(Screen(), before);
    EXPECT_EQ(WindowDepth, 0);
  }
}

TEST_F(MessageBoxTest, KeysBeforeTheBoxDoNotCountAndKeysDuringItAreEaten) {
  // Checks 1 and 2 are the flush before the box (the first finds the
  // typed-ahead Enter), 3 its first step, 4 the second.
  tm.config.keys = "~y@4 ~n";
  machine::Machine& mach = Start();
  mach.memory().PushKey(0x1C0D);  // typed ahead
  const uint64_t start = NowMs();
  EXPECT_EQ(TimedMessage("Program paused!", 9, 11, 15, 3, 1500), 0x1579);
  EXPECT_EQ(NowMs() - start, 200u);
  uint16_t code = 0;
  EXPECT_FALSE(mach.memory().PeekKey(code));  // "n" came while it closed and went
}

TEST_F(MessageBoxTest, ClickEndsTheBoxWithItsCode) {
  tm.config.keys = "~click:right@3";
  Start();
  const uint64_t start = NowMs();
  EXPECT_EQ(TimedMessage("Program paused!", 9, 11, 15, 3, 1500), 0xEE00);
  EXPECT_EQ(NowMs() - start, 200u);
}

// Each step of the box is one check for input, whether a key or a click test
// finds the action: "@N" after the flush's check ends the box at step N - 1.
TEST_F(MessageBoxTest, EveryStepIsOneCheckForTheScript) {
  for (const int n : {2, 3, 4, 5, 9}) {
    for (const std::string action : {"y", "click:left"}) {
      tm.config.keys = "~" + action + "@" + std::to_string(n);
      rtl::ExitProc = nullptr;
      ResetScreenState();
      ResetWindowState();
      Start();
      const uint64_t start = NowMs();
      EXPECT_EQ(TimedMessage("VSAFE is resident in memory!", 9, 11, 15, 3, 1500),
                action == "y" ? 0x1579 : 0xEF00)
          << action << "@" << n;
      EXPECT_EQ(NowMs() - start, 100u * static_cast<uint64_t>(n - 1)) << action << "@" << n;
    }
  }
}

TEST_F(MessageBoxTest, TypedAheadKeyDoesNotEndAWaitingBox) {
  tm.config.keys = "Esc";
  machine::Machine& mach = Start();
  mach.memory().PushKey(0x1579);
  EXPECT_EQ(TimedMessage("Confirm [Y/N]?", 9, 11, 15, 3, 5000), 0x011B);
}

TEST_F(MessageBoxTest, NoBoxWhenFiveWindowsAreOpen) {
  Start();
  for (int k = 0; k < 5; ++k)
    OpenWindow(15, 1, 10, static_cast<uint8_t>(3 + 3 * k), 20, static_cast<uint8_t>(3 + 3 * k));
  const std::string before = Screen();
  const uint64_t start = NowMs();
  EXPECT_EQ(TimedMessage("Not shown", 20, 11, 15, 3, 5000), 0xFFFF);
  EXPECT_EQ(NowMs(), start);
  EXPECT_EQ(WindowDepth, 5);
  EXPECT_EQ(Screen(), before);
}

}  // namespace
}  // namespace kestrum::test
