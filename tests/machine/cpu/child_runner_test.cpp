// Child programs loaded into memory and run: the shipped program file, the
// bait, COM and EXE layouts, and the ways a child ends.
#include "machine/cpu/child_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/pc/shipped_program.h"

namespace machine {
namespace {

struct Child {
  Memory memory;
  std::vector<std::string> lines;
  ExecResult result;
  DosResult status = 0;

  explicit Child(const std::vector<uint8_t>& image, const std::string& tail = {},
                 uint16_t topSegment = 0xA000) {
    const ChildContext context{memory, topSegment, DosVersion{6, 22},
                               [this](const std::string& line) { lines.push_back(line); }};
    result.exitCode = 0x55;
    status = RunChildImage(context, image, tail, result);
  }
};

TEST(ChildRunner, ShippedProgramFileSaysWhereKestrumRuns) {
  Child child(ShippedProgramFile());
  ASSERT_EQ(child.status, dos_error::kNone);
  EXPECT_EQ(child.result.exitCode, 0);
  ASSERT_EQ(child.lines.size(), 1u);
  EXPECT_EQ(child.lines[0], "KESTRUM runs on its host machine: start it with kestrum on Linux.");
}

TEST(ChildRunner, BaitEndsThroughInt20AndNeverReachesInt19) {
  Child bait({0x90, 0xCD, 0x20, 0xCD, 0x19, 0x20});
  EXPECT_EQ(bait.status, dos_error::kNone);
  EXPECT_EQ(bait.result.exitCode, 0);
  // Only INT 19h: the child ends, the machine is not rebooted.
  Child reboot({0xCD, 0x19, 0xF4});
  EXPECT_EQ(reboot.status, dos_error::kNone);
  EXPECT_EQ(reboot.result.exitCode, 0);
}

TEST(ChildRunner, ComProgramSeesItsCommandTailAndReturnsThroughThePsp) {
  // mov al,[0080h]; mov ah,4Ch; int 21h: the exit code is the tail's length.
  Child tail({0xA0, 0x80, 0x00, 0xB4, 0x4C, 0xCD, 0x21}, "ABCDEFGH");
  EXPECT_EQ(tail.result.exitCode, 8);
  EXPECT_EQ(tail.memory.Peek(kChildPspSegment, 0x81), 'A');
  EXPECT_EQ(tail.memory.Peek(kChildPspSegment, 0x89), 0x0D);
  // A bare RET pops the zero word DOS pushed and runs INT 20h at PSP:0000.
  Child ret({0xC3});
  EXPECT_EQ(ret.status, dos_error::kNone);
  EXPECT_EQ(ret.result.exitCode, 0);
}

TEST(ChildRunner, PrintsLinesThroughFunctions02And09) {
  // mov dx,010Fh; mov ah,9; int 21h; mov dl,'!'; mov ah,2; int 21h; int 20h; "Hi\r\nyo$"
  Child child({0xBA, 0x0F, 0x01, 0xB4, 0x09, 0xCD, 0x21, 0xB2, 0x21, 0xB4, 0x02,
               0xCD, 0x21, 0xCD, 0x20, 'H',  'i',  '\r', '\n', 'y',  'o',  '$'});
  ASSERT_EQ(child.lines.size(), 2u);
  EXPECT_EQ(child.lines[0], "Hi");
  EXPECT_EQ(child.lines[1], "yo!");  // the unfinished last line is handed over at the end
}

TEST(ChildRunner, EndsWhatItCannotRun) {
  EXPECT_EQ(Child({0x0F, 0x0B}).result.exitCode, 0xFF);  // unknown instruction
  EXPECT_EQ(Child({0xEB, 0xFE}).result.exitCode, 0xFF);  // runs past the step limit
  EXPECT_EQ(Child({0xCD, 0x13}).result.exitCode, 0xFF);  // a BIOS disk call
}

TEST(ChildRunner, RefusesWhatDoesNotFit) {
  // Memory ends 32 KB above the child's PSP: a COM program needs 64 KB.
  EXPECT_EQ(Child({0xCD, 0x20}, {}, kChildPspSegment + 0x800).status,
            dos_error::kInsufficientMemory);
  // An EXE header that claims more header than the file holds.
  std::vector<uint8_t> broken(ShippedProgramFile().begin(), ShippedProgramFile().begin() + 64);
  broken[8] = 0x40;
  EXPECT_EQ(Child(broken).status, dos_error::kInvalidData);
}

}  // namespace
}  // namespace machine
