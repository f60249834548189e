// Screen set-up and the unit's exit procedure.
#include <gtest/gtest.h>

#include <vector>

#include "machine/input/speaker.h"
#include "machine/video/video.h"
#include "tests/support/ui_fixture.h"
#include "ui/kit_calls.h"
#include "ui/message_box.h"

namespace kestrum::test {
namespace {

using ScreenSetupTest = UiTest;

// Collects the colour globals in a fixed order. The expected lists below are compared by position,
// so a change of order here must be made in both of them.
std::vector<uint8_t> Scheme() {
  return {TextFore,    TextBack,      ColRed,       ColBlue,         ColGreen,    ColYellow,
          ColCyan,     ColMagenta,    ColBrown,     ColLightGray,    ColDarkGray, ColLightBlue,
          ColLightRed, ColLightGreen, ColLightCyan, ColLightMagenta, ColWhite,    ColBlack,
          WorkFore,    WorkBack,      HintFore};
}

TEST_F(ScreenSetupTest, VideoModeSevenGetsTheMonochromeColumnAndB000) {
  struct Case {
    uint8_t mode;
    uint16_t base;
    std::vector<uint8_t> scheme;
  };
  const std::vector<uint8_t> colour = {7, 1,  4,  1,  2,  14, 3, 5,  6, 7, 8,
                                       9, 12, 10, 11, 13, 15, 0, 15, 1, 11};
  // On a monochrome adapter the scheme shrinks to 0, 7 and 15. ColRed, third in the list, is 4 in
  // colour and 7 here.
  const std::vector<uint8_t> mono = {7,  0,  7,  0,  7,  15, 7, 7, 7, 7, 0,
                                     15, 15, 15, 15, 15, 15, 0, 7, 0, 15};
  for (const Case& c : {Case{7, 0xB000, mono}, Case{2, 0xB800, colour}, Case{3, 0xB800, colour}}) {
    TestMachine machine;
    machine.config.settings.videoMode = c.mode;
    ResetScreenState();
    machine.Start();
    machine.m().kit().ResetMouse();
    InitScreen();
    EXPECT_EQ(ScreenBase, c.base) << int{c.mode};
    EXPECT_EQ(Scheme(), c.scheme) << int{c.mode};
    // Drawing lands in the adapter's own video memory.
    WriteAt(1, 1, "M", 7, 0);
    // Reads the first cell straight from the segment, which proves that WriteAt follows ScreenBase
    // and not a fixed address.
    EXPECT_EQ(machine.m().memory().Peek(c.base, 0), 'M');
    rtl::ExitProc = nullptr;
  }
}

TEST_F(ScreenSetupTest, CursorCallsCarryTheVideoModeFromEgaOn) {
  struct Case {
    machine::DisplayType display;
    bool modeInAl;
  };
  for (const Case c :
       {Case{machine::DisplayType::kMono, false}, Case{machine::DisplayType::kCga, false},
        Case{machine::DisplayType::kMcga, false}, Case{machine::DisplayType::kEga, true},
        Case{machine::DisplayType::kVga, true}, Case{machine::DisplayType::kPga, true}}) {
    TestMachine machine;
    machine.config.settings.display = c.display;
    ResetScreenState();
    machine.Start();
    std::vector<uint8_t> als;
    // The handler found here is kept and called after the recording, so the cursor calls still
    // take effect.
    const auto bios = machine.m().interrupts().Get(0x10);
    machine.m().interrupts().Install(0x10, [&](machine::Registers& r) {
      if (r.ah() == 0x01) als.push_back(r.al());
      if (bios) bios(r);
    });
    CursorOff();
    CursorOn();
    // CursorOff and CursorOn must each make exactly one call of INT 10h function 01h. In AL it
    // carries mode 3 from EGA on, otherwise 0.
    ASSERT_EQ(als.size(), 2u);
    for (const uint8_t al : als) EXPECT_EQ(al, c.modeInAl ? 3 : 0) << int(c.display);
  }
}

TEST_F(ScreenSetupTest, CursorOffHidesAndOnBringsBackTheStartShape) {
  machine::Machine& mach = Start(false);
  // The shape has to be set before InitScreen, which records it as the one CursorOn brings back.
  mach.video().SetCursorShape(0x0B, 0x0C);
  ResetScreenState();
  InitScreen();
  CursorOff();
  uint8_t start = 0, end = 0;
  mach.video().GetCursorShape(start, end);
  // The hidden cursor has its start line, 0Fh, past its end line, 0.
  EXPECT_EQ(start, 0x0F);
  EXPECT_EQ(end, 0x00);
  EXPECT_FALSE(CursorShown);
  CursorOn();
  mach.video().GetCursorShape(start, end);
  EXPECT_EQ(start, 0x0B);
  EXPECT_EQ(end, 0x0C);
  EXPECT_TRUE(CursorShown);
}

// The program body for the exit test. It upsets what the exit procedure has to put back: cursor,
// bottom line colours, waiting keys and file mode. Halt then starts the exit chain.
void RunWithScreen() {
  InitScreen();
  machine::Machine& m = machine::Current();
  // The run: the cursor goes off, the bottom line gets colour, keys come and go.
  CursorOff();
  WriteAt(1, 25, "Bottom line text", 14, 4);
  uint16_t code = 0;
  m.memory().PopKey(code);
  m.memory().PushKey(0x1C0D);
  m.memory().PushKey(0x011B);
  rtl::FileOpenMode = 0;
  rtl::Halt(0);
}

TEST_F(ScreenSetupTest, ExitProcedureHandsBackScreenCursorKeysAndBreak) {
  machine::Machine& mach = Start(false);
  mach.video().SetCursorShape(0x06, 0x07);
  mach.memory().PushKey(0x1E61);
  mach.memory().PushKey(0x3062);
  // A copy of the first 256 bytes of the BIOS data area at segment 40h, taken once the two keys
  // are waiting and before the program runs.
  std::vector<uint8_t> bda(mach.memory().Data() + machine::Memory::Linear(0x40, 0),
                           mach.memory().Data() + machine::Memory::Linear(0x40, 0x100));
  mach.dos().SetBreakCheck(true);
  mach.kit().ResetMouse();

  EXPECT_EQ(rtl::RunProgram(RunWithScreen), 0);

  EXPECT_EQ(Text(25, 1, 16), "Bottom line text");
  // The text stays but its colours go: 14 on 4, attribute 4Eh, has become 07h across the whole
  // row.
  for (int x = 1; x <= 80; ++x) ASSERT_EQ(Attr(x, 25), 0x07) << x;
  uint8_t start = 0, end = 0;
  mach.video().GetCursorShape(start, end);
  EXPECT_EQ(start, 0x06);
  EXPECT_EQ(end, 0x07);
  EXPECT_TRUE(CursorShown);
  const std::vector<uint8_t> after(mach.memory().Data() + machine::Memory::Linear(0x40, 0),
                                   mach.memory().Data() + machine::Memory::Linear(0x40, 0x100));
  // 1Ah and 1Ch hold the keyboard buffer's head and tail, two bytes each; the buffer itself fills
  // 1Eh to 3Dh. Both must match, or the restored keys would be read from the wrong place.
  for (const int off : {0x1A, 0x1B, 0x1C, 0x1D}) EXPECT_EQ(after[off], bda[off]) << off;
  for (uint16_t off = 0x1E; off < 0x3E; ++off) EXPECT_EQ(after[off], bda[off]) << off;
  uint16_t code = 0;
  // "a" was taken out during the run and is back, followed by "b"; the Enter and Esc pushed
  // meanwhile are gone.
  ASSERT_TRUE(mach.memory().PopKey(code));
  EXPECT_EQ(code, 0x1E61);
  ASSERT_TRUE(mach.memory().PopKey(code));
  EXPECT_EQ(code, 0x3062);
  EXPECT_FALSE(mach.memory().PopKey(code));
  EXPECT_TRUE(mach.dos().GetBreakCheck());
  EXPECT_EQ(rtl::FileOpenMode, 2);
  EXPECT_EQ(mach.kit().KitAttr(), 0x07);
  EXPECT_FALSE(mach.interrupts().Get(0x1B));
  EXPECT_EQ(rtl::ExitProc, nullptr);
}

void RunAbnormal() {
  InitScreen();
  // This flag outweighs the code given to Halt: 2 goes in and 1 comes out.
  AbnormalEnd = true;
  rtl::Halt(2);
}

TEST_F(ScreenSetupTest, AbnormalEndMakesTheExitCodeOne) {
  Start(false);
  EXPECT_EQ(rtl::RunProgram(RunAbnormal), 1);
}

std::vector<int> gOrder;
rtl::ExitProcedure gScreenExit = nullptr;
uint8_t gBottomAttrSeenBelow = 0;
// Reads the bottom line's attribute, the low byte of the cell. RunBetween wrote it as 4Fh, so 07h
// here means that the screen's exit procedure has already run.
void EarlierExit() {
  gOrder.push_back(1);
  gBottomAttrSeenBelow = static_cast<uint8_t>(machine::Current().kit().ReadCell(25, 1) & 0xFF);
}
void LaterExit() {
  gOrder.push_back(3);
  // The chain goes on with whatever ExitProc holds on return. EarlierExit sets nothing, and the
  // chain ends there.
  rtl::ExitProc = gScreenExit;
}
void RunBetween() {
  InitScreen();
  EXPECT_FALSE(machine::Current().dos().GetBreakCheck());
  WriteAt(1, 25, "x", 15, 4);
  // InitScreen has just put its own procedure on top of EarlierExit. It is saved before LaterExit
  // replaces it, which gives the order LaterExit, screen, EarlierExit.
  gScreenExit = rtl::ExitProc;
  rtl::ExitProc = LaterExit;
}

TEST_F(ScreenSetupTest, ExitProcedureRunsBetweenLaterAndEarlierOnes) {
  Start(false);
  gOrder.clear();
  rtl::ExitProc = EarlierExit;
  EXPECT_EQ(rtl::RunProgram(RunBetween), 0);
  EXPECT_EQ(gOrder, (std::vector<int>{3, 1}));
  EXPECT_EQ(gBottomAttrSeenBelow, 0x07);  // the screen's exit procedure ran in between
}

TEST_F(ScreenSetupTest, CtrlBreakOnlyBeepsWhileTheProgramRuns) {
  machine::Machine& mach = Start();
  EXPECT_FALSE(mach.dos().GetBreakCheck());
  const uint32_t tones = mach.speaker().Tones();
  const uint64_t start = NowMs();
  machine::Registers regs;
  mach.interrupts().Call(0x1B, regs);
  EXPECT_EQ(NowMs() - start, 170u);  // 50 ms at 600 Hz, 120 ms at 400 Hz
  EXPECT_GT(mach.speaker().Tones(), tones);
  EXPECT_FALSE(mach.speaker().Sounding());
  // Takes the INT 1Bh handler out again, so the second call makes no sound and the clock stands
  // still.
  ScreenExitProc();
  const uint64_t after = NowMs();
  mach.interrupts().Call(0x1B, regs);
  EXPECT_EQ(NowMs(), after);
}

TEST_F(ScreenSetupTest, CtrlBreakFromTheKeyboardBeepsAndTheBoxGoesOn) {
  tm.config.keys = "~Ctrl-Break@2";  // during the first step of the box
  machine::Machine& mach = Start();
  const uint32_t tones = mach.speaker().Tones();
  const uint64_t start = NowMs();
  // The key arrives as code 0000h and is the box's result. The time is one 100 ms step plus the
  // 170 ms of the two tones.
  EXPECT_EQ(TimedMessage("Program paused!", 9, 11, 15, 3, 1500), 0x0000);
  EXPECT_GT(mach.speaker().Tones(), tones);
  EXPECT_EQ(NowMs() - start, 100u + 170u);
}

TEST_F(ScreenSetupTest, FileSharingAnswerSetsDenyNoneMode) {
  for (const bool share : {false, true}) {
    TestMachine machine;
    machine.config.settings.share = share;
    ResetScreenState();
    rtl::FileOpenMode = 2;
    machine.Start();
    InitScreen();
    // 42h is DOS read/write access, 2, with the deny-none sharing bits, 40h. Without SHARE the
    // mode stays 2.
    EXPECT_EQ(rtl::FileOpenMode, share ? 0x42 : 2);
    EXPECT_EQ(StartFileMode, rtl::FileOpenMode);
    rtl::ExitProc = nullptr;
  }
}

TEST_F(ScreenSetupTest, StartUpKeepsTheFoundScreenInSlotOneAndBlankLine) {
  machine::Machine& mach = Start(false);
  FillPattern();
  const std::string found = Screen();
  // Window and cursor are set before InitScreen, because the state it finds is what slot 1 has to
  // keep.
  mach.kit().SetKitWindow(3, 4, 50, 20);
  mach.kit().MoveCursor(2, 5);
  InitScreen();
  EXPECT_EQ(BlankLine, std::string(80, ' '));
  EXPECT_EQ(WindowDepth, 0);
  for (size_t level = 1; level <= 5; ++level) EXPECT_EQ(MenuChoices[level], 1);
  // Wipes the screen, so that a match afterwards can come only from RestoreScreen.
  FillBox(1, 1, 80, 25, ' ', 7, 0);
  SetKitWindow(1, 1, 80, 25);
  RestoreScreen(1);
  EXPECT_EQ(Screen(), found);
  EXPECT_EQ(CursorColumn(), 2);
  EXPECT_EQ(CursorRow(), 5);
}

}  // namespace
}  // namespace kestrum::test
