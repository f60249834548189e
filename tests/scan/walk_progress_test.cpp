// The progress bar: its fill, percentage and marks, drawn into video memory,
// and nothing painted outside its 38 cells.
#include <gtest/gtest.h>

#include <string>

#include "machine/video/video.h"
#include "scan/program_state.h"
#include "scan/walk.h"
#include "tests/support/scan_test_support.h"
#include "ui/screen_setup.h"

namespace kestrum {
namespace {

uint8_t CharAt(machine::Machine& m, int col, int row) {
  return m.video().Cells()[((row - 1) * 80 + (col - 1)) * 2];
}
uint8_t AttrAt(machine::Machine& m, int col, int row) {
  return m.video().Cells()[((row - 1) * 80 + (col - 1)) * 2 + 1];
}
int FilledCells(machine::Machine& m) {
  int n = 0;
  for (int col = 21; col <= 58; ++col) n += CharAt(m, col, 8) == 0xDB ? 1 : 0;
  return n;
}
std::string Row(machine::Machine& m, int row) {
  std::string text;
  for (int col = 1; col <= 80; ++col) text += static_cast<char>(CharAt(m, col, row));
  return text;
}

struct BarCase {
  const char* what;
  uint16_t toProcess;
  uint32_t processed;
  int filled;
  const char* pct;
};

TEST(WalkProgress, FillAndPercentage) {
  const BarCase cases[] = {
      {"nothing processed fills one cell", 380, 0, 1, "0%"},
      {"one block", 380, 10, 2, "2%"},
      {"half", 380, 190, 20, "50%"},
      {"99 per cent shows 100", 1000, 990, 38, "100%"},
      {"75 files: full after 37", 75, 37, 38, "49%"},
      {"more examined than counted", 380, 500, 38, "100%"},
      {"past 65535 the bar stays full", 60000, 70000, 38, "100%"},
      {"far past 65535", 38, 4000000000u, 38, "100%"},
  };
  for (const BarCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::TestMachine tm;
    test::PrepareUnits(tm);
    TextBack = 1;
    FilesToProcess = c.toProcess;
    FilesProcessed = c.processed;
    DrawProgress();
    EXPECT_EQ(FilledCells(tm.m()), c.filled);
    for (int col = 21; col < 21 + c.filled; ++col) EXPECT_EQ(AttrAt(tm.m(), col, 8) & 0x0F, 14);
    for (int col = 21 + c.filled; col <= 58; ++col) EXPECT_EQ(CharAt(tm.m(), col, 8), 0xB1);
    const std::string row9 = Row(tm.m(), 9);
    const std::string pct = c.pct;
    EXPECT_EQ(row9.substr(40 - pct.size() / 2 - 1, pct.size()), pct) << row9;
  }
}

TEST(WalkProgress, NoUsableCountBlanksTheTrackInTheBackground) {
  for (const uint16_t toProcess : {uint16_t{37}, uint16_t{0xFFFF}}) {
    test::TestMachine tm;
    test::PrepareUnits(tm);
    TextBack = 1;
    FilesToProcess = toProcess;
    FilesProcessed = 20;
    DrawProgress();
    for (int col = 21; col <= 58; ++col) {
      EXPECT_EQ(CharAt(tm.m(), col, 8), 0xB1);
      EXPECT_EQ(AttrAt(tm.m(), col, 8), 0x11);
    }
  }
}

TEST(WalkProgress, MarksOnlyInsideTheBarAndOnlyWhenTheCountRose) {
  test::TestMachine tm;
  test::PrepareUnits(tm);
  const uint8_t before20 = AttrAt(tm.m(), 20, 8);
  FilesToProcess = 75;  // blocks of 1 file: the mark index runs past 38
  const auto step = [&](uint32_t processed, uint32_t infected) {
    FilesProcessed = processed;
    InfectedCount = infected;
    DrawProgress();
  };
  step(0, 1);   // cell 0: no cell, nothing painted
  step(5, 1);   // no new finding: no mark
  step(10, 2);  // mark on cell 10
  step(60, 3);  // cell 60: beyond the bar, dropped
  const uint8_t mark = static_cast<uint8_t>(ColLightRed + 16 * 7);
  for (int col = 21; col <= 58; ++col) {
    SCOPED_TRACE(col);
    EXPECT_EQ(AttrAt(tm.m(), col, 8) == mark, col == 30);
  }
  EXPECT_EQ(AttrAt(tm.m(), 20, 8), before20);
  for (size_t i = 0; i < ProgressMarks.size(); ++i) EXPECT_EQ(ProgressMarks[i], i == 10) << i;
}

// The whole pass on a root of 40 countable files in two directories: Enter or
// the left button during the count abandons it (the scan goes on over every
// file, the bar area is left blank); inside a pause the left button does not
// abandon anything, and the right button only resumes.
TEST(WalkProgress, CountAbandonedByEnterOrLeftButtonButNotFromThePause) {
  struct Case {
    const char* keys;
    bool abandoned;
  };
  const Case cases[] = {
      {"~Enter@3 n", true},
      {"~click:left@3 n", true},
      {"~click:middle@3 click:left click:right n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    test::TestMachine tm;
    for (int i = 0; i < 20; ++i) {
      tm.cDrive.Write("A/F" + std::to_string(i) + ".TXT", "x");
      tm.cDrive.Write("B/F" + std::to_string(i) + ".TXT", "x");
    }
    const test::ScanRun run = test::RunScan(tm, {"C:\\"}, c.keys);
    EXPECT_EQ(run.code, 0) << run.console;
    EXPECT_EQ(FilesProcessed, 40u);
    EXPECT_EQ(FilesToProcess, c.abandoned ? 0xFFFF : 40);
    for (int col = 21; col <= 58; ++col) {
      SCOPED_TRACE(col);
      if (c.abandoned) {
        EXPECT_EQ(CharAt(tm.m(), col, 8), 0xB1);
        EXPECT_EQ(AttrAt(tm.m(), col, 8), TextBack * 17);
      } else {
        EXPECT_EQ(CharAt(tm.m(), col, 8), 0xDB);
      }
    }
  }
}

}  // namespace
}  // namespace kestrum
