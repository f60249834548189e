// The frame tests' rectangle check: it passes the screen it describes and
// names each cell that differs, in characters and in attributes.
#include "tests/support/screen_rect.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrum::test {
namespace {

// A blank screen in 07h with a box of attribute 4Ch at columns 3..6, rows 2..4.
std::string BoxScreen() {
  std::string screen;
  for (int i = 0; i < 80 * 25; ++i) screen += std::string{' ', '\x07'};
  const std::string rows[] = {"\xDA\xC4\xC4\xBF", "\xB3OK\xB3", "\xC0\xC4\xC4\xD9"};
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; i < 4; ++i) {
      const size_t at = static_cast<size_t>(((1 + r) * 80 + 2 + i) * 2);
      screen[at] = rows[r][static_cast<size_t>(i)];
      screen[at + 1] = '\x4C';
    }
  }
  return screen;
}

const ScreenRect kBox{.x = 2,
                      .y = 1,
                      .text = {"      ", " ┌──┐ ", " │OK│ ", " └──┘ ", "      "},
                      .attrs = {"wwwwww", "wRRRRw", "wR..Rw", "wRRRRw", "wwwwww"},
                      .legend = {{'w', 0x07}, {'R', 0x4C}}};

TEST(ScreenRect, HoldsTheScreenItDescribesAndNamesEachDifference) {
  std::string screen = BoxScreen();
  EXPECT_TRUE(ScreenHolds(screen, kBox));

  screen[static_cast<size_t>((2 * 80 + 3) * 2)] = 'N';       // column 4, row 3
  screen[static_cast<size_t>((3 * 80 + 5) * 2 + 1)] = 0x07;  // column 6, row 4
  screen[static_cast<size_t>((2 * 80 + 4) * 2 + 1)] = 0x1F;  // column 5, row 3: unchecked
  const testing::AssertionResult r = ScreenHolds(screen, kBox);
  EXPECT_FALSE(r);
  const std::string message = r.message();
  EXPECT_NE(message.find("row 3: want \" │OK│ \""), std::string::npos) << message;
  EXPECT_NE(message.find("got  \" │NK│ \""), std::string::npos) << message;
  EXPECT_NE(message.find("column 6 row 4: attribute 07, want 4C"), std::string::npos) << message;
  EXPECT_EQ(message.find("column 5 row 3"), std::string::npos) << message;
}

TEST(ScreenRect, RefusesARectangleThatDoesNotFit) {
  const std::string screen = BoxScreen();
  EXPECT_FALSE(ScreenHolds(screen, {.x = 78, .y = 1, .text = {"abcd"}}));
  EXPECT_FALSE(ScreenHolds(screen, {.x = 1, .y = 25, .text = {"a", "b"}}));
  EXPECT_FALSE(
      ScreenHolds(screen, {.x = 1, .y = 1, .text = {"ab"}, .attrs = {"w"}, .legend = {{'w', 7}}}));
  EXPECT_FALSE(ScreenHolds(screen, {.x = 1, .y = 1, .text = {" "}, .attrs = {"q"}}));
}

}  // namespace
}  // namespace kestrum::test
