// The terminal presenter and terminal input for real, under tmux: the test
// binary runs itself as the child in a pane, as a machine in terminal mode,
// and the parent reads the pane back and types into it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "machine/input/input_hub.h"
#include "machine/input/mouse.h"
#include "machine/kit/kit.h"
#include "machine/pc/machine.h"
#include "machine/video/video.h"
#include "tests/support/required_tools.h"
#include "tests/support/shell.h"
#include "tests/support/test_machine.h"
#include "tests/support/tmux_support.h"

namespace {

using kestrum::test::TempDir;
using kestrum::test::TestMachine;
using kestrum::test::TmuxSession;

constexpr const char* kChildVariable = "KESTRUM_TERMINAL_CHILD";

// Row and column from 0, as the terminal counts them.
void Write(machine::Machine& m, int row, int col, const std::string& text, uint8_t attr) {
  m.kit().DirectWrite(text, row + 1, col + 1, attr);
}

// The child: shows a screen, then records every key, click and Ctrl-Break
// until it reads q; b sounds three tones.
TEST(TerminalChild, Run) {
  const char* out = std::getenv(kChildVariable);
  if (!out) GTEST_SKIP() << "runs only as the child of TerminalPresenter tests";
  TestMachine t;
  t.config.headless = false;
  machine::Machine& m = t.Start();
  std::string record;
  int clicks = 0, breaks = 0;
  m.mouse().SetEventHandler([&](uint16_t mask, uint8_t buttons, int column, int row) {
    char line[64];
    std::snprintf(line, sizeof line, "M%02X %u %d %d\n", mask, buttons, column, row);
    record += line;
    if (mask & 0x04) ++clicks;
  });
  m.interrupts().Install(0x1B, [&](machine::Registers&) { ++breaks; });
  Write(m, 0, 0, "READY \x01\xDB", 0x1F);
  Write(m, 1, 0, "HOT", 0xCE);  // bright yellow on red with the blink bit: a bright background
  Write(m, 4, 0, "PID " + std::to_string(getpid()) + " ", 0x07);
  m.video().SetCursorShape(0x0F, 0x00);
  bool quit = false;
  while (!quit) {
    m.input().WaitForEvent();
    uint16_t code = 0;
    while (m.memory().PopKey(code)) {
      char line[16];
      std::snprintf(line, sizeof line, "K%04X\n", code);
      record += line;
      Write(m, 2, 0, std::string("LAST ") + (line + 1), 0x07);
      quit = quit || (code & 0xFF) == 'q';
      for (int tone = 0; tone < 3 && (code & 0xFF) == 'b'; ++tone) {
        m.kit().ToneOn(800);
        m.kit().ToneOff();
      }
    }
    Write(m, 3, 0, "CLICKS " + std::to_string(clicks) + " BREAKS " + std::to_string(breaks), 0x07);
  }
  m.Finish();
  const std::string tmp = std::string(out) + ".tmp";
  std::ofstream(tmp) << record;
  std::filesystem::rename(tmp, out);
}

std::string SelfPath() {
  return std::filesystem::read_symlink("/proc/self/exe").string();
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The child's own temporary folders go inside the test's folder: a child that
// is killed leaves them there, and the test's folder takes them away.
std::string ChildEnvironment(const TempDir& dir) {
  return "TMPDIR=" + kestrum::test::ShellQuote(dir.str()) + " ";
}

TEST(TerminalPresenter, DrawsReadsKeysAndClicksAndGivesTheTerminalBack) {
  KESTRUM_REQUIRE_TOOLS("tmux");
  TempDir dir;
  const std::string out = dir.str() + "/record.txt";
  TmuxSession tmux(ChildEnvironment(dir) + std::string(kChildVariable) + "=" + out + " " +
                       SelfPath() + " --gtest_filter=TerminalChild.Run; echo EXIT=$?; sleep 30",
                   70, 20);
  ASSERT_TRUE(tmux.WaitFor("KESTRUM needs a terminal of at least 80x25 (now 70x20)"))
      << tmux.Pane();
  tmux.SendKeys("x");  // unseen screen: not passed on
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tmux.Resize(90, 30);
  ASSERT_TRUE(tmux.WaitFor("READY \xE2\x98\xBA\xE2\x96\x88")) << tmux.Pane();
  EXPECT_TRUE(tmux.AlternateScreen());
  // The colours of 1Fh, CEh and 07h as the pane holds them: bright white on
  // blue, bright yellow on bright red, light grey on black.
  const std::string coloured = tmux.PaneWithColours();
  for (const char* cell :
       {"\x1b[97m\x1b[44mREADY", "\x1b[93m\x1b[101mHOT", "\x1b[37m\x1b[40mPID"}) {
    EXPECT_NE(coloured.find(cell), std::string::npos) << cell + 1 << " in\n" << coloured;
  }

  // Three tones ring the bell three times, by the time the program waits.
  const std::filesystem::path output = dir.path() / "output";
  tmux.PipeOutput(output.string());
  tmux.SendKeys("b");
  ASSERT_TRUE(tmux.WaitFor("LAST 3062")) << tmux.Pane();
  long bells = 0;
  for (int i = 0; i < 100 && bells < 3;
       ++i, std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
    const std::string written = ReadFile(output);
    bells = std::count(written.begin(), written.end(), '\a');
  }
  EXPECT_EQ(bells, 3);

  tmux.SendKeys("y");
  ASSERT_TRUE(tmux.WaitFor("LAST 1579")) << tmux.Pane();
  tmux.SendKeys("F1");
  ASSERT_TRUE(tmux.WaitFor("LAST 3B00")) << tmux.Pane();
  tmux.SendBytes("\x1b[<0;12;7M\x1b[<0;12;7m");  // left press and release at column 12, row 7
  ASSERT_TRUE(tmux.WaitFor("CLICKS 1")) << tmux.Pane();
  tmux.SendKeys("C-c");
  ASSERT_TRUE(tmux.WaitFor("BREAKS 1")) << tmux.Pane();
  tmux.SendKeys("q");
  ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Pane();

  // The alternate screen is left; the last frame stays on the shell's screen as
  // plain text, as a DOS screen stays when its program ends.
  EXPECT_FALSE(tmux.AlternateScreen());
  const std::string pane = tmux.Pane();
  EXPECT_NE(pane.find("READY"), std::string::npos) << pane;
  EXPECT_LT(pane.find("READY"), pane.find("EXIT=0")) << pane;
  EXPECT_EQ(ReadFile(out),
            "K3062\n"
            "K1579\n"
            "K3B00\n"
            "M01 0 12 7\n"
            "M02 1 12 7\n"
            "M04 0 12 7\n"
            "K0000\n"
            "K1071\n");
}

void WaitForFile(const std::filesystem::path& p) {
  for (int i = 0; i < 200 && !std::filesystem::exists(p); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// A number the child shows on its screen after `label`.
int Shown(const TmuxSession& tmux, const std::string& label) {
  const std::string pane = tmux.Pane();
  const size_t at = pane.find(label);
  return at == std::string::npos ? 0 : std::atoi(pane.c_str() + at + label.size());
}

TEST(TerminalPresenter, SuspendAndFatalSignalGiveTheTerminalBack) {
  KESTRUM_REQUIRE_TOOLS("tmux", "bash");
  TempDir dir;
  const std::string d = dir.str();
  // An interactive shell with job control, as a user has it: a stop hands the
  // terminal to it, "fg" gives it back.
  TmuxSession tmux("PS1='$ ' bash --norc --noprofile", 80, 25);
  ASSERT_TRUE(tmux.WaitFor("$"));
  tmux.SendBytes("stty -g > " + d + "/before\r");
  WaitForFile(dir.path() / "before");
  tmux.SendBytes(ChildEnvironment(dir) + std::string(kChildVariable) + "=" + d + "/record.txt " +
                 SelfPath() + " --gtest_filter=TerminalChild.Run\r");
  ASSERT_TRUE(tmux.WaitFor("READY")) << tmux.Pane();
  const int pid = Shown(tmux, "PID ");
  ASSERT_GT(pid, 0) << tmux.Pane();

  // Stopped by the suspend key, Ctrl-Z: the shell takes over, with the modes
  // the program found.
  tmux.SendKeys("C-z");
  ASSERT_TRUE(tmux.WaitFor("Stopped")) << tmux.Pane();
  EXPECT_EQ(tmux.Pane().find("READY"), std::string::npos) << tmux.Pane();
  tmux.SendBytes("stty -g > " + d + "/during.new && mv " + d + "/during.new " + d + "/during\r");
  WaitForFile(dir.path() / "during");
  EXPECT_EQ(ReadFile(dir.path() / "during"), ReadFile(dir.path() / "before"));

  // Resumed: drawn again, and it still reads keys.
  tmux.SendBytes("fg\r");
  ASSERT_TRUE(tmux.WaitFor("READY")) << tmux.Pane();
  tmux.SendKeys("y");
  ASSERT_TRUE(tmux.WaitFor("LAST 1579")) << tmux.Pane();

  // A fatal signal: the modes come back before the process dies of it.
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(tmux.WaitFor("Terminated")) << tmux.Pane();
  EXPECT_EQ(tmux.Pane().find("READY"), std::string::npos) << tmux.Pane();
  tmux.SendBytes("stty -g > " + d + "/after.new && mv " + d + "/after.new " + d + "/after\r");
  WaitForFile(dir.path() / "after");
  EXPECT_EQ(ReadFile(dir.path() / "after"), ReadFile(dir.path() / "before"));
}

}  // namespace
