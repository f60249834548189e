// The operator at the diskette drives: the next diskette of A:'s queue goes in
// only when the screen asks "Another Diskette [Yes/No]?", the drive asked
// about was reset, and the answer is Yes.
#include "machine/pc/diskette_operator.h"

#include <gtest/gtest.h>

#include "machine/core/interrupts.h"
#include "machine/core/memory.h"
#include "machine/dos/dos.h"
#include "machine/input/key_names.h"
#include "machine/input/mouse.h"
#include "machine/kit/kit.h"
#include "machine/pc/machine.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

// Runs a table of cases, each on a new machine whose A: queue holds two host folders with one
// distinct file apiece. A case may write the question to the screen and may reset drive 0 through
// INT 13h, both before the answer is fetched with GetKeyOrClick. Which of the two files A: then
// shows tells whether the diskette was changed.
TEST(DisketteOperator, SwapsOnlyForAYesToTheQuestionAboutTheResetDrive) {
  const struct {
    const char* what;
    bool asked;
    bool reset;
    // A key is scan code and character, so 0x1579 is scan code 15h with 'y' (79h); the mouse case
    // has its own code.
    uint16_t answer;
    bool swapped;
  } cases[] = {
      {"y to the question", true, true, 0x1579, true},
      {"Y to the question", true, true, 0x1559, true},
      {"left button to the question", true, true, machine::mouse_code::kLeft, true},
      {"n to the question", true, true, 0x316E, false},
      {"Esc to the question", true, true, machine::keys::kEsc, false},
      {"y with no question on the screen", false, true, 0x1579, false},
      {"y without a reset of a diskette drive", true, false, 0x1579, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir first, second;
    first.Write("ONE.TXT", "1");
    second.Write("TWO.TXT", "2");
    TestMachine tm;
    tm.config.drives.push_back(machine::DriveSpec{'A', {first.str(), second.str()}});
    machine::Machine& m = tm.Start();
    if (c.asked) m.kit().DirectWrite("Another Diskette [Yes/No]?", 21, 27, 0x5F);
    if (c.reset) {
      machine::Registers regs;
      regs.set_ah(0x00);
      regs.set_dl(0x00);
      m.interrupts().Call(0x13, regs);
    }
    if (c.answer == machine::mouse_code::kLeft) {
      m.kit().ResetMouse();
      m.kit().EnableMouseEvents();
      m.mouse().Move(40, 13);
      m.mouse().SetButtons(1);
      m.mouse().SetButtons(0);
    } else {
      ASSERT_TRUE(m.memory().PushKey(c.answer));
    }
    // The answer reaches the caller unchanged, whether or not it swapped the diskette.
    EXPECT_EQ(m.kit().GetKeyOrClick(), c.answer);
    uint8_t attributes = 0;
    // The two checks are opposites, so an empty drive fails in either case.
    EXPECT_EQ(m.dos().GetAttributes("A:\\TWO.TXT", attributes) == 0, c.swapped);
    EXPECT_EQ(m.dos().GetAttributes("A:\\ONE.TXT", attributes) == 0, !c.swapped);
  }
}

}  // namespace
}  // namespace kestrum::test
