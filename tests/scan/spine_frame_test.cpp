// The screen the program body sets up before the target is chosen: the blank
// top and bottom lines, the work panel, and the banner box with its four
// lines, read back from video memory after a run that ends at /COMP.
#include <gtest/gtest.h>

#include <string>

#include "machine/video/video.h"
#include "scan/program_body.h"
#include "tests/support/screen_rect.h"
#include "tests/support/test_machine.h"
#include "tests/support/ui_fixture.h"

namespace kestrum {
namespace {

struct Screen {
  std::string screen;  // the cells, as ScreenOf copies them
  uint8_t Char(int column, int row) const { return test::CharIn(screen, column, row); }
  uint8_t Attr(int column, int row) const { return test::AttrIn(screen, column, row); }
};

// Runs the program to its stop at /COMP and hands the screen to `check`.
template <typename Check>
void WithFrame(const std::string& site, Check check) {
  test::TestMachine tm;
  tm.config.programArgs = {"/COMP"};
  if (!site.empty()) machine::ApplySetting(tm.config.settings, "site", site);
  tm.Start();
  ASSERT_EQ(RunKestrum(), 0);
  check(Screen{test::ScreenOf(tm.m().video().Cells())});
}

TEST(ScreenFrame, TopAndBottomLinesPanelAndBanner) {
  WithFrame("", [](const Screen& s) {
    for (int x = 1; x <= 80; ++x) {
      SCOPED_TRACE(x);
      if (x < 20 || x > 60) {
        EXPECT_EQ(s.Attr(x, 1), 0x00);  // black on black
      }
      if (x < 20 || x > 62) {
        EXPECT_EQ(s.Char(x, 2), 0xDF);  // the panel's upper edge
        EXPECT_EQ(s.Attr(x, 2), 0x19);  // light blue on blue
      }
      if (x < 20 || x > 60) {
        EXPECT_EQ(s.Char(x, 24), 0xDC);
        EXPECT_EQ(s.Attr(x, 24), 0x19);
      }
    }
    // The banner box: its frame from column 21 to 59 with a margin each side,
    // light red on red, the lines centred in yellow on red.
    const auto line = [](const std::string& text) {
      const size_t before = (37 - text.size() + 1) / 2;
      return " │" + std::string(before, ' ') + text + std::string(37 - before - text.size(), ' ') +
             "│ ";
    };
    const auto keys = [](size_t length) {
      const size_t before = (37 - length + 1) / 2;
      return std::string(2 + before, 'r') + std::string(length, 'y') +
             std::string(37 - before - length + 2, 'r');
    };
    EXPECT_TRUE(test::ScreenHolds(
        s.screen, {.x = 20,
                   .y = 1,
                   .text = {" ┌" + test::Times(37, "─") + "┐ ", line("KESTRUM - Virus Scanner"),
                            line("Corvantine AV & Disaster Recovery"),
                            line("Written by the Corvantine Labs team"),
                            line("Anonymous ftp: ftp.corvantine.example"),
                            " └" + test::Times(37, "─") + "┘ "},
                   .attrs = {std::string(41, 'r'), keys(23), keys(33), keys(35), keys(37),
                             std::string(41, 'r')},
                   .legend = {{'r', 0x4C}, {'y', 0x4E}}}));
    // The shadow: attribute 07h right of and below the box.
    EXPECT_EQ(s.Attr(61, 3), 0x07);
    EXPECT_EQ(s.Attr(40, 7), 0x07);
  });
}

TEST(ScreenFrame, LongSiteNameIsCutInsideTheBannerFrame) {
  WithFrame("ftp.averylonghostname.example.org", [](const Screen& s) {
    EXPECT_TRUE(test::ScreenHolds(
        s.screen, {.x = 21, .y = 5, .text = {"│Anonymous ftp: ftp.averylonghostname.│"}}));
  });
}

}  // namespace
}  // namespace kestrum
