// KESTRUM itself in a real terminal under tmux: its screen read back from the
// pane, answered with a key and with a mouse click, and the terminal given
// back at the end.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/required_tools.h"
#include "tests/support/test_machine.h"
#include "tests/support/tmux_support.h"

namespace {

using kestrum::test::TempDir;
using kestrum::test::TmuxSession;

constexpr const char* kQuestion = "Show the report now [Y/N]?";

// The demo scan in an 80x25 pane; the shell prints the exit status after it
// and stays, since tmux may drop a dead pane's last output.
std::string DemoCommand(const TempDir& programDir) {
  return std::string(KESTRUM_BINARY) + " --demo --program-drive Z=" + programDir.str() +
         "; echo EXIT=$?; sleep 30";
}

TEST(KestrumInTmux, KeyOpensTheViewerEscClosesIt) {
  KESTRUM_REQUIRE_TOOLS("tmux");
  TempDir programDir;
  TmuxSession tmux(DemoCommand(programDir), 80, 25);
  ASSERT_TRUE(tmux.WaitFor(kQuestion)) << tmux.Pane();
  const std::string screen = tmux.Pane();
  EXPECT_NE(screen.find("KESTRUM - Virus Scanner"), std::string::npos) << screen;
  EXPECT_NE(screen.find("TETRIX.COM, is infected by Big Morlap."), std::string::npos) << screen;
  EXPECT_NE(screen.find("\xE2\x94\x8C"), std::string::npos) << "frame corner as a glyph";

  tmux.SendKeys("y");
  ASSERT_TRUE(tmux.WaitFor("HALDOR REPORT")) << tmux.Pane();
  tmux.SendKeys("Escape");
  ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Pane();
  EXPECT_EQ(tmux.Pane().find("HALDOR REPORT"), std::string::npos) << tmux.Pane();
}

TEST(KestrumInTmux, LeftClickAnswersNo) {
  KESTRUM_REQUIRE_TOOLS("tmux");
  TempDir programDir;
  TmuxSession tmux(DemoCommand(programDir), 80, 25);
  ASSERT_TRUE(tmux.WaitFor(kQuestion)) << tmux.Pane();
  // Left button (EF00h): neither Enter nor Y, so no viewer; the program ends.
  tmux.SendBytes("\x1b[<0;40;12M\x1b[<0;40;12m");
  ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Pane();
  EXPECT_EQ(tmux.Pane().find("HALDOR REPORT"), std::string::npos) << tmux.Pane();
  EXPECT_EQ(tmux.Pane().find(kQuestion), std::string::npos) << tmux.Pane();
}

// A terminal type without cursor addressing is refused with a clear line,
// before anything is drawn.
TEST(KestrumInTmux, ATerminalThatCannotPlaceTheCursorIsRefused) {
  KESTRUM_REQUIRE_TOOLS("tmux");
  TempDir programDir;
  TmuxSession tmux("TERM=dumb " + DemoCommand(programDir), 80, 25);
  ASSERT_TRUE(tmux.WaitFor("EXIT=64")) << tmux.Pane();
  EXPECT_NE(tmux.Pane().find("kestrum: the terminal type dumb cannot place the cursor; use "
                             "--headless"),
            std::string::npos)
      << tmux.Pane();
}

}  // namespace
