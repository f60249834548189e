// The input hub in a headless machine: when scripted actions are taken, where
// they go, and what happens when the script runs out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/input/input_hub.h"
#include "machine/input/mouse.h"
#include "machine/input/speaker.h"
#include "machine/kit/kit.h"
#include "machine/pc/machine.h"
#include "machine/video/video.h"
#include "tests/support/test_machine.h"

namespace {

using kestrum::test::TestMachine;

std::vector<uint16_t> DrainKeys(machine::Machine& m) {
  std::vector<uint16_t> keys;
  uint16_t code = 0;
  while (m.memory().PopKey(code)) keys.push_back(code);
  return keys;
}

// Row and column from 0, in the start-up screen's light grey.
void WriteText(machine::Machine& m, int row, int col, const std::string& text) {
  m.kit().DirectWrite(text, row + 1, col + 1, 0x07);
}

// Waits with nothing left in the script: the status and text of the error.
struct RunOut {
  int status = -1;
  std::string what;
};
RunOut WaitPastTheScript(machine::Machine& m) {
  try {
    m.input().WaitForEvent();
  } catch (const machine::HostError& e) {
    return {e.status(), e.what()};
  }
  ADD_FAILURE() << "no error";
  return {};
}

TEST(InputHub, WaitsTakePlainActionsChecksTakeMarkedOnes) {
  TestMachine t;
  t.config.keys = "y ~Esc ~Enter@3 N";
  machine::Machine& m = t.Start();
  machine::InputHub& hub = m.input();

  hub.Poll();  // the next action is for a wait: nothing
  EXPECT_TRUE(DrainKeys(m).empty());
  hub.WaitForEvent();
  EXPECT_EQ(DrainKeys(m), std::vector<uint16_t>{0x1579});
  hub.Poll();  // first check after y: Esc
  EXPECT_EQ(DrainKeys(m), std::vector<uint16_t>{0x011B});
  hub.Poll();
  hub.Poll();
  EXPECT_TRUE(DrainKeys(m).empty());
  hub.Poll();  // third check after Esc: Enter
  EXPECT_EQ(DrainKeys(m), std::vector<uint16_t>{0x1C0D});
  hub.Poll();  // N waits for a wait
  EXPECT_TRUE(DrainKeys(m).empty());
  hub.WaitForEvent();
  EXPECT_EQ(DrainKeys(m), std::vector<uint16_t>{0x314E});
}

TEST(InputHub, AWaitTakesACheckActionRatherThanHangingOnIt) {
  TestMachine t;
  t.config.keys = "~Enter@5";
  machine::Machine& m = t.Start();
  m.input().WaitForEvent();
  EXPECT_EQ(DrainKeys(m), std::vector<uint16_t>{0x1C0D});
}

TEST(InputHub, FullKeyboardBufferKeepsTheScriptedKey) {
  TestMachine t;
  t.config.keys = "~a";
  machine::Machine& m = t.Start();
  while (m.memory().PushKey(0x3920)) {
  }
  m.input().Poll();
  EXPECT_EQ(DrainKeys(m).size(), 15u);  // the BIOS buffer holds 15 keys
  m.input().Poll();
  EXPECT_EQ(DrainKeys(m), std::vector<uint16_t>{0x1E61});
}

TEST(InputHub, ClickMovesPressesAndReleases) {
  TestMachine t;
  t.config.keys = "click:left+right:12:7 click:middle";
  machine::Machine& m = t.Start();
  struct Event {
    uint16_t mask;
    uint8_t buttons;
    int column, row;
  };
  std::vector<Event> seen;
  m.mouse().SetEventHandler([&](uint16_t mask, uint8_t buttons, int column, int row) {
    seen.push_back({mask, buttons, column, row});
  });
  m.input().WaitForEvent();
  m.input().WaitForEvent();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].mask, 0x01);  // moved
  EXPECT_EQ(seen[0].column, 12);
  EXPECT_EQ(seen[0].row, 7);
  EXPECT_EQ(seen[1].mask, 0x0A);  // left and right pressed together
  EXPECT_EQ(seen[1].buttons, 3);
  EXPECT_EQ(seen[2].mask, 0x14);  // both released
  EXPECT_EQ(seen[3].mask, 0x20);  // middle, where the pointer was
  EXPECT_EQ(seen[3].column, 12);
  EXPECT_EQ(seen[4].mask, 0x40);
  EXPECT_EQ(m.mouse().Buttons(), 0);
}

TEST(InputHub, CtrlBreakCallsInt1BAndLeavesKeyZero) {
  TestMachine t;
  t.config.keys = "Ctrl-Break";
  machine::Machine& m = t.Start();
  int calls = 0;
  m.interrupts().Install(0x1B, [&](machine::Registers&) {
    ++calls;
    m.speaker().ToneOn(600);  // what the program's handler does
    m.speaker().ToneOff();
  });
  m.memory().PushKey(0x1579);  // typed ahead: the BIOS drops it on a break
  m.input().WaitForEvent();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(m.speaker().Tones(), 1u);
  EXPECT_EQ(DrainKeys(m), std::vector<uint16_t>{0x0000});
  EXPECT_EQ(m.memory().Peek(0x40, 0x71) & 0x80, 0x80);
}

TEST(InputHub, RunningOutQuotesTheInnermostBox) {
  TestMachine t;
  t.config.keys = "y";
  machine::Machine& m = t.Start();
  // An outer frame and a smaller one inside it holding the question.
  uint8_t* cells = m.video().Cells();
  auto frame = [&](int top, int left, int bottom, int right) {
    for (int c = left + 1; c < right; ++c)
      cells[(top * 80 + c) * 2] = cells[(bottom * 80 + c) * 2] = 0xC4;
    for (int r = top + 1; r < bottom; ++r)
      cells[(r * 80 + left) * 2] = cells[(r * 80 + right) * 2] = 0xB3;
    cells[(top * 80 + left) * 2] = 0xDA;
    cells[(top * 80 + right) * 2] = 0xBF;
    cells[(bottom * 80 + left) * 2] = 0xC0;
    cells[(bottom * 80 + right) * 2] = 0xD9;
  };
  frame(1, 2, 20, 77);
  WriteText(m, 5, 10, "Scanning C:\\DOS");
  frame(10, 24, 12, 55);
  WriteText(m, 10, 30, " Waiting for a key ");
  WriteText(m, 11, 26, "Another Diskette [Yes/No]?");
  m.input().WaitForEvent();  // takes y
  const RunOut out = WaitPastTheScript(m);
  EXPECT_EQ(out.status, 74);
  EXPECT_EQ(out.what,
            "the input script ran out while the program waits for a key: "
            "\"Another Diskette [Yes/No]?\"");
}

TEST(InputHub, RunningOutWithoutABoxQuotesTheCursorRow) {
  TestMachine t;
  machine::Machine& m = t.Start();
  WriteText(m, 3, 0, "Proceed, Skip, All, Quit?");
  WriteText(m, 20, 0, "elsewhere");
  m.video().SetCursorPosition(26, 3);
  const RunOut out = WaitPastTheScript(m);
  EXPECT_EQ(out.status, 74);
  EXPECT_NE(out.what.find("\"Proceed, Skip, All, Quit?\""), std::string::npos);
}

TEST(InputHub, RunningOutAfterAMessageBlockQuotesItsLastLine) {
  // Lines written one under another end with the question; the cursor has
  // gone on to the empty row below it.
  TestMachine t;
  machine::Machine& m = t.Start();
  WriteText(m, 8, 26, "Size changed by 1000 bytes!");
  WriteText(m, 9, 26, "The file was self restored!");
  WriteText(m, 10, 32, "Press any key...");
  WriteText(m, 22, 0, "a line further down");
  m.video().SetCursorPosition(0, 11);
  const RunOut out = WaitPastTheScript(m);
  EXPECT_EQ(out.status, 74);
  EXPECT_NE(out.what.find(": \"Press any key...\""), std::string::npos) << out.what;
}

TEST(InputHub, RunningOutSkipsRowsOfFrameCharacters) {
  TestMachine t;
  machine::Machine& m = t.Start();
  // A pager: half blocks on row 1, text rows between bare side lines, the
  // cursor on a row that holds only the side lines.
  uint8_t* cells = m.video().Cells();
  for (int c = 0; c < 80; ++c) cells[c * 2] = 0xDF;
  for (int r = 1; r < 24; ++r) cells[(r * 80 + 1) * 2] = cells[(r * 80 + 78) * 2] = 0xB3;
  WriteText(m, 2, 3, "HALDOR REPORT");
  m.video().SetCursorPosition(3, 20);
  const RunOut out = WaitPastTheScript(m);
  EXPECT_NE(out.what.find(": \"HALDOR REPORT\""), std::string::npos) << out.what;
}

TEST(InputHub, BadScriptFailsWhenTheMachineIsBuilt) {
  TestMachine t;
  t.config.keys = "Enter Foo";
  try {
    t.Start();
    FAIL() << "no error";
  } catch (const machine::HostError& e) {
    EXPECT_EQ(e.status(), 64);
  }
}

TEST(Speaker, CountsTonesStartedAfterSilence) {
  TestMachine t;
  machine::Machine& m = t.Start();
  machine::Speaker& s = m.speaker();
  s.ToneOn(600);
  s.ToneOn(400);  // a change of pitch is the same tone
  s.ToneOff();
  s.ToneOn(2000);
  EXPECT_TRUE(s.Sounding());
  EXPECT_EQ(s.Tones(), 2u);
}

}  // namespace
