// The --keys language: every form of action, and the mistakes it refuses.
#include <gtest/gtest.h>

#include "machine/core/host_error.h"
#include "machine/input/key_names.h"
#include "machine/input/key_script.h"
#include "machine/input/mouse.h"

namespace {

using machine::ParseKeyScript;
using machine::ScriptAction;
using Kind = ScriptAction::Kind;

// `code` is laid out as the BIOS returns keys: scan code in the high byte, character in the low
// one. Enter is 1Ch and 0Dh, hence 0x1C0D; keys without a character, such as Home, have a low byte
// of 0.
struct KeyCase {
  const char* text;
  uint16_t code;
};

// Key names ignore case ("esc", "alt-a"), but a single character doesn't: y and Y share scan code
// 15h and differ in the low byte. Hex codes pass through unchanged, zero included.
TEST(KeyScript, KeysByNameCharacterAndCode) {
  const KeyCase cases[] = {
      {"Enter", 0x1C0D},
      {"esc", 0x011B},
      {"Space", 0x3920},
      {"Tab", 0x0F09},
      {"Backspace", 0x0E08},
      {"Home", 0x4700},
      {"End", 0x4F00},
      {"PgUp", 0x4900},
      {"PgDn", 0x5100},
      {"Up", 0x4800},
      {"Down", 0x5000},
      {"Left", 0x4B00},
      {"Right", 0x4D00},
      {"Ins", 0x5200},
      {"Del", 0x5300},
      {"F1", 0x3B00},
      {"F5", 0x3F00},
      {"F10", 0x4400},
      {"Alt-X", 0x2D00},
      {"Alt-Q", 0x1000},
      {"alt-a", 0x1E00},
      {"Ctrl-A", 0x1E01},
      {"Ctrl-C", 0x2E03},
      {"Ctrl-Z", 0x2C1A},
      {"y", 0x1579},
      {"Y", 0x1559},
      {"7", 0x0837},
      {"/", 0x352F},
      {"~", 0x297E},
      {"@", 0x0340},
      {"0x1C0D", 0x1C0D},
      {"0xffff", 0xFFFF},
      {"0x0", 0x0000},
      // Characters of code page 437 beyond ASCII, typed as DOS types them
      // (Alt and the number pad): the byte with scan code 0.
      {"\xC3\xA9", 0x0082},
      {"\xC3\xBC", 0x0081},
      {"\xE2\x96\x91", 0x00B0},
      {"\xCE\xB4", 0x00EB},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<ScriptAction> actions = ParseKeyScript(c.text);
    // Fatal on purpose, since the lines below read the first element.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, Kind::kKey);
    EXPECT_EQ(actions[0].code, c.code);
    // Holds for "~" and "@" too: alone they are ordinary keys, although both have a meaning inside
    // longer actions.
    EXPECT_FALSE(actions[0].atCheck);
  }
}

TEST(KeyScript, ChecksClicksAndBreak) {
  // Blanks, tabs and line ends all separate actions, and runs of them or at either end add no
  // empty ones.
  const std::vector<ScriptAction> a = ParseKeyScript(
      "  ~Esc  ~Enter@3 ~@ ~@@2 ~ click:left click:left+right:80:25 "
      "~click:all:1:1@4 Ctrl-Break\tN\n");
  ASSERT_EQ(a.size(), 10u);
  EXPECT_TRUE(a[0].atCheck);
  // Without an @ count the action is due at the first check.
  EXPECT_EQ(a[0].checks, 1);
  EXPECT_EQ(a[0].code, 0x011B);
  EXPECT_EQ(a[1].checks, 3);
  EXPECT_EQ(a[1].code, 0x1C0D);
  EXPECT_EQ(a[2].code, 0x0340);  // "~@" is the key @ at the next check
  EXPECT_EQ(a[2].checks, 1);
  // In "~@@2" the first @ is the key and the second introduces the count.
  EXPECT_EQ(a[3].code, 0x0340);
  EXPECT_EQ(a[3].checks, 2);
  EXPECT_FALSE(a[4].atCheck);  // a lone "~" is the key ~
  EXPECT_EQ(a[4].code, 0x297E);
  EXPECT_EQ(a[5].kind, Kind::kClick);
  EXPECT_EQ(a[5].buttons, machine::mouse_button::kLeft);
  // Column 0 means that no position was given; it can't clash with a real one, as written
  // positions start at 1.
  EXPECT_EQ(a[5].column, 0);
  EXPECT_EQ(a[6].buttons, machine::mouse_button::kLeft | machine::mouse_button::kRight);
  EXPECT_EQ(a[6].column, 80);
  EXPECT_EQ(a[6].row, 25);
  // "all" sets the three button bits together.
  EXPECT_EQ(a[7].buttons, 7);
  EXPECT_TRUE(a[7].atCheck);
  EXPECT_EQ(a[7].checks, 4);
  EXPECT_EQ(a[8].kind, Kind::kCtrlBreak);
  EXPECT_EQ(a[9].code, 0x314E);
  EXPECT_TRUE(ParseKeyScript("").empty());
}

TEST(KeyScript, MistakesAreUsageErrorsNamingTheAction) {
  // Several entries lie one step outside what is accepted: F11 after F10, column 81 and row 26 on
  // an 80 by 25 screen, a count of 0. "y@3" fails because a count needs the leading ~.
  const char* bad[] = {"Entr",
                       "F11",
                       "F0",
                       "Alt-1",
                       "Ctrl-5",
                       "0x",
                       "0x12345",
                       "0xG1",
                       "y@3",
                       "~y@0",
                       "~y@x",
                       "click",
                       "click:",
                       "click:both",
                       "click:left:5",
                       "click:left:0:1",
                       "click:left:81:1",
                       "click:left:1:26",
                       "click:left:1:2:3",
                       "\xE2\x82\xAC",  // the euro sign: no byte of code page 437
                       "\xE2\x98\xBA",  // the glyph of 01h is no key of its own
                       "\xC3\xA9\xC3\xA9",
                       "\xC3"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    try {
      // A good action goes first, so the mistake has to be found further into the script.
      ParseKeyScript(std::string("Enter ") + text);
      // Records the failure without leaving the loop, so the remaining entries are still tried.
      ADD_FAILURE() << "accepted";
    } catch (const machine::HostError& e) {
      EXPECT_EQ(e.status(), 64);
      EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
    }
  }
}

TEST(KeyNames, ModifiedFunctionKeysAndAltDigits) {
  using machine::keys::Modifier;
  // Each modifier has its own run of ten scan codes for F1 to F10: Shift from 54h, Ctrl from 5Eh,
  // Alt from 68h. Ctrl-F10 is therefore 5Eh + 9 = 67h.
  EXPECT_EQ(machine::keys::ForFunctionKey(1, Modifier::kShift), 0x5400);
  EXPECT_EQ(machine::keys::ForFunctionKey(10, Modifier::kCtrl), 0x6700);
  EXPECT_EQ(machine::keys::ForFunctionKey(2, Modifier::kAlt), 0x6900);
  // The digits follow the keyboard row, so 0 comes after 9: 78h + 9 = 81h. The script parser
  // refuses "Alt-1" even though this function has a code for it.
  EXPECT_EQ(machine::keys::ForAlt('1'), 0x7800);
  EXPECT_EQ(machine::keys::ForAlt('0'), 0x8100);
  EXPECT_FALSE(machine::keys::ForCharacter('\x7F'));
}

}  // namespace
