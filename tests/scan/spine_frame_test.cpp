// The screen the program body sets up before the target is chosen: the blank
// top and bottom lines, the work panel, and the banner box with its four
// lines, read back from video memory after a run that ends at /COMP.
#include <gtest/gtest.h>

#include <string>

#include "machine/video/video.h"
#include "scan/program_body.h"
#include "tests/support/test_machine.h"

namespace kestrum {
namespace {

struct Screen {
  const uint8_t* cells;
  uint8_t Char(int column, int row) const { return cells[((row - 1) * 80 + column - 1) * 2]; }
  uint8_t Attr(int column, int row) const { return cells[((row - 1) * 80 + column - 1) * 2 + 1]; }
  std::string Text(int column, int row, size_t length) const {
    std::string out;
    for (size_t i = 0; i < length; ++i) out += static_cast<char>(Char(column + int(i), row));
    return out;
  }
};

// Runs the program to its stop at /COMP and hands the screen to `check`.
template <typename Check>
void WithFrame(const std::string& site, Check check) {
  test::TestMachine tm;
  tm.config.programArgs = {"/COMP"};
  if (!site.empty()) machine::ApplySetting(tm.config.settings, "site", site);
  tm.Start();
  ASSERT_EQ(RunKestrum(), 0);
  check(Screen{tm.m().video().Cells()});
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
    // The banner box: frame corners at 21 and 59, light red on red, the lines
    // centred in yellow on red.
    EXPECT_EQ(s.Char(21, 1), 0xDA);
    EXPECT_EQ(s.Char(59, 6), 0xD9);
    EXPECT_EQ(s.Attr(20, 3), 0x4C);
    EXPECT_EQ(s.Attr(60, 3), 0x4C);
    EXPECT_EQ(s.Text(29, 2, 23), "KESTRUM - Virus Scanner");
    EXPECT_EQ(s.Attr(29, 2), 0x4E);
    EXPECT_EQ(s.Text(24, 3, 33), "Corvantine AV & Disaster Recovery");
    EXPECT_EQ(s.Text(22, 5, 37), "Anonymous ftp: ftp.corvantine.example");
    EXPECT_EQ(s.Attr(22, 5), 0x4E);
    // The shadow: attribute 07h right of and below the box.
    EXPECT_EQ(s.Attr(61, 3), 0x07);
    EXPECT_EQ(s.Attr(40, 7), 0x07);
  });
}

TEST(ScreenFrame, LongSiteNameIsCutInsideTheBannerFrame) {
  WithFrame("ftp.averylonghostname.example.org", [](const Screen& s) {
    EXPECT_EQ(s.Char(21, 5), 0xB3);
    EXPECT_EQ(s.Char(59, 5), 0xB3);
    EXPECT_EQ(s.Text(22, 5, 37), "Anonymous ftp: ftp.averylonghostname.");
  });
}

}  // namespace
}  // namespace kestrum
