// INT 10h cursor calls and where the video memory lives.
#include <gtest/gtest.h>

#include "machine/pc/machine.h"
#include "machine/video/video.h"
#include "tests/support/test_machine.h"

namespace {

using kestrum::test::TestMachine;

// The function number is the high byte of `ax`: 0x0103 is AH = 1 with AL = 3. The returned
// registers hold what the call answered.
machine::Registers Int10(machine::Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0,
                         uint16_t dx = 0) {
  machine::Registers r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  m.interrupts().Call(0x10, r);
  return r;
}

TEST(VideoBios, CursorShapeAndPositionRoundTrip) {
  TestMachine t;
  machine::Machine& m = t.Start();
  machine::Registers start = Int10(m, 0x0300);
  EXPECT_EQ(start.cx, 0x0607);  // colour adapter's default underline

  Int10(m, 0x0103, 0, 0x0F00);  // the program's CursorOff (AL carries the mode)
  // DH is the row and DL the column: 0x1805 is row 24, column 5.
  Int10(m, 0x0200, 0, 0, 0x1805);
  machine::Registers r = Int10(m, 0x0300);
  EXPECT_EQ(r.cx, 0x0F00);
  EXPECT_EQ(r.dx, 0x1805);
  EXPECT_FALSE(m.video().Cursor().visible);
  EXPECT_EQ(m.video().Cursor().row, 0x18);
  EXPECT_EQ(m.video().Cursor().column, 5);

  // Setting the saved shape again must bring the cursor back, not only restore the number.
  Int10(m, 0x0100, 0, start.cx);
  EXPECT_TRUE(m.video().Cursor().visible);
  // The bit is counted in CH: 0x2607 is 0x0607 with 0x20 added to the high byte.
  Int10(m, 0x0100, 0, 0x2607);  // bit 5: cursor off
  EXPECT_FALSE(m.video().Cursor().visible);
}

TEST(VideoBios, OtherPagesKeepTheirOwnCursor) {
  TestMachine t;
  machine::Machine& m = t.Start();
  Int10(m, 0x0200, 0x0000, 0, 0x0102);
  // BH selects the page, so 0x0100 is page 1. Both positions are set before either is read, so a
  // single shared cursor would fail the first check.
  Int10(m, 0x0200, 0x0100, 0, 0x0A0B);
  EXPECT_EQ(Int10(m, 0x0300, 0x0000).dx, 0x0102);
  EXPECT_EQ(Int10(m, 0x0300, 0x0100).dx, 0x0A0B);
}

TEST(VideoBios, MonochromeModeUsesB000AndItsCursor) {
  TestMachine t;
  t.config.settings.videoMode = 7;
  machine::Machine& m = t.Start();
  EXPECT_EQ(m.video().BaseSegment(), 0xB000);
  // A segment counts 16-byte steps, so B000h begins at byte B0000h.
  EXPECT_EQ(m.video().Cells(), m.memory().Data() + 0xB0000);
  EXPECT_EQ(Int10(m, 0x0300).cx, 0x0B0C);
  EXPECT_EQ(Int10(m, 0x0F00).al(), 7);
}

TEST(VideoBios, ColourModesUseB800) {
  for (int mode : {2, 3}) {
    TestMachine t;
    t.config.settings.videoMode = static_cast<uint8_t>(mode);
    machine::Machine& m = t.Start();
    EXPECT_EQ(m.video().BaseSegment(), 0xB800);
    // AH returns the column count and AL the mode: mode 3 gives 0x5003.
    EXPECT_EQ(Int10(m, 0x0F00).ax, (80 << 8) | mode);
  }
}

}  // namespace
