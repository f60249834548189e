// The headless screen files, byte for byte, and the screen log's snapshots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "machine/pc/machine.h"
#include "machine/video/video.h"
#include "tests/support/test_machine.h"

namespace {

using kestrum::test::TempDir;
using kestrum::test::TestMachine;

// Writes straight into the live cell memory that Cells() returns, two bytes per cell: the
// character, then its attribute. Row 24, column 79 gives (24 * 80 + 79) * 2 = 3998, the last pair
// of the 4000 bytes, so callers must keep the row in 0..24 and the column in 0..79.
void Put(machine::Video& video, int row, int col, uint8_t ch, uint8_t attr) {
  uint8_t* cell = video.Cells() + (row * 80 + col) * 2;
  cell[0] = ch;
  cell[1] = attr;
}

std::string Blanks(int n) {
  return std::string(static_cast<size_t>(n), ' ');
}

TEST(ScreenFiles, FinalScreenAndAttributesByteForByte) {
  TestMachine t;
  TempDir out;
  t.config.screenFile = out.str() + "/screen.txt";
  t.config.screenAttrsFile = out.str() + "/attrs.txt";
  machine::Machine& m = t.Start();
  machine::Video& video = m.video();
  // Row 0: glyphs with no ASCII meaning; row 24, last column: a letter in 1Fh.
  Put(video, 0, 0, 0x01, 0x1F);
  Put(video, 0, 1, 0x7F, 0x4E);
  // A zero character comes out as a blank in the text, but its attribute is still written as 00,
  // not as the default 07.
  Put(video, 0, 2, 0x00, 0x00);
  Put(video, 0, 3, 0xB1, 0x70);
  Put(video, 0, 4, 0xDB, 0x8F);
  Put(video, 0, 5, 'A', 0xF1);
  Put(video, 24, 79, 'z', 0x1F);
  m.Finish();

  // Five converted cells, the A and 74 blanks make up the 80 columns. The A stands in its own
  // literal because a hex escape takes in every hex digit after it, so \x88 followed by A would be
  // read as one escape.
  std::string expectedText =
      "\xE2\x98\xBA\xE2\x8C\x82 \xE2\x96\x92\xE2\x96\x88"
      "A" +
      Blanks(74) + "\n";
  for (int r = 1; r < 24; ++r) expectedText += Blanks(80) + "\n";
  expectedText += Blanks(79) + "z\n";
  EXPECT_EQ(out.Read("screen.txt"), expectedText);

  std::string expectedAttrs = "1F4E00708FF1";
  for (int c = 6; c < 80; ++c) expectedAttrs += "07";
  expectedAttrs += "\n";
  std::string plainRow;
  for (int c = 0; c < 80; ++c) plainRow += "07";
  for (int r = 1; r < 24; ++r) expectedAttrs += plainRow + "\n";
  // Two hex digits per cell: 79 untouched cells are the first 158 characters, and the last cell's
  // 1F completes the row.
  expectedAttrs += plainRow.substr(0, 158) + "1F\n";
  EXPECT_EQ(out.Read("attrs.txt"), expectedAttrs);
  EXPECT_TRUE(video.FinishError().empty());
}

TEST(ScreenFiles, UnwritableScreenFileIsReportedNotThrown) {
  TestMachine t;
  t.config.screenFile = "/nonexistent-dir-kestrum/screen.txt";
  machine::Machine& m = t.Start();
  EXPECT_NO_THROW(m.Finish());
  EXPECT_NE(m.video().FinishError().find("/nonexistent-dir-kestrum/screen.txt"), std::string::npos);
}

TEST(ScreenLog, SnapshotsOnChangeSeparatedByFormFeeds) {
  TestMachine t;
  TempDir out;
  t.config.screenLogFile = out.str() + "/log.txt";
  machine::Machine& m = t.Start();
  machine::Video& video = m.video();
  const std::string blank = video.ScreenText();

  video.OnWait();  // first snapshot: the blank screen
  video.OnWait();  // unchanged: nothing
  Put(video, 3, 3, 'X', 0x07);
  const std::string withX = video.ScreenText();
  video.OnWait();               // changed: second snapshot
  // Only a changed text brings a new snapshot, so the wait after this adds nothing; a comparison
  // that took in the attributes would log withX once more.
  Put(video, 3, 3, 'X', 0x4F);  // only an attribute: the text is the same
  video.OnWait();
  m.Finish();  // the end always adds one

  // The separator stands between snapshots and not after the last. withX comes twice: once from
  // the wait and once from Finish, which does not ask whether the screen changed.
  EXPECT_EQ(out.Read("log.txt"), blank + "\f\n" + withX + "\f\n" + withX);
}

TEST(ConsoleLines, PrintedTrimmedAsUtf8) {
  TestMachine t;
  machine::Machine& m = t.Start();
  m.video().ConsoleLineFinished(std::string("Through file A:\\\x82T\xC9.COM   \0  ", 26));
  m.video().ConsoleLineFinished("   ");
  // 82h becomes U+00E9 and C9h becomes U+2554. A line of blanks is trimmed to nothing but still
  // printed as an empty line.
  EXPECT_EQ(t.console.str(), "Through file A:\\\xC3\xA9T\xE2\x95\x94.COM\n\n");
}

}  // namespace

namespace {

TEST(TerminalMode, RefusedWithoutATerminal) {
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) GTEST_SKIP() << "run from a terminal";
  kestrum::test::TestMachine t;
  t.config.headless = false;
  try {
    t.Start();
    // Reached only when Start returns normally; without it a start that succeeds would pass
    // unnoticed.
    FAIL() << "no error";
  } catch (const machine::HostError& e) {
    EXPECT_EQ(e.status(), 64);
    EXPECT_NE(std::string(e.what()).find("--headless"), std::string::npos) << e.what();
  }
}

}  // namespace
