// The 8086 interpreter on short instruction sequences: results, flags, and
// every way a run stops.
#include "machine/cpu/cpu8086.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace machine {
namespace {

// Code, data and stack share this segment. "push pop segment" reads it back from CS, so its
// expected AX is this constant.
constexpr uint16_t kSeg = 0x1000;

// Loads and runs the code in the constructor, so an object of this type is already a finished run
// to be inspected. memory must stay declared before cpu, which is built from it.
struct CpuRun {
  Memory memory;
  Cpu8086 cpu{memory};
  Cpu8086::Stop stop = Cpu8086::Stop::kEnded;

  explicit CpuRun(const std::vector<uint8_t>& code, uint64_t limit = 10000) {
    for (size_t i = 0; i < code.size(); ++i)
      memory.Poke(kSeg, static_cast<uint16_t>(0x100 + i), code[i]);
    for (Cpu8086::SegReg s : {Cpu8086::kCS, Cpu8086::kDS, Cpu8086::kES, Cpu8086::kSS})
      cpu.seg(s) = kSeg;
    cpu.ip() = 0x100;
    // The stack starts at the top of the segment and grows down, far from the code at 0x100.
    cpu.reg(Cpu8086::kSP) = 0xFFFE;
    stop = cpu.Run(
        [](Cpu8086& c, uint8_t vector) {
          // Returning false reports the vector as not served, which ends the run with
          // kUnhandledInterrupt. INT 13h in CpuStops relies on this.
          if (vector != 0x20) return false;
          c.End();
          return true;
        },
        limit);
  }
  uint16_t ax() { return cpu.reg(Cpu8086::kAX); }
};

struct Case {
  const char* name;
  std::vector<uint8_t> code;  // ends with INT 20h
  uint16_t ax;
};

class CpuResults : public testing::TestWithParam<Case> {};

TEST_P(CpuResults, LeavesAxAsExpected) {
  CpuRun run(GetParam().code);
  // Fatal on purpose: after any other stop, AX holds no result worth comparing.
  ASSERT_EQ(run.stop, Cpu8086::Stop::kEnded) << GetParam().name;
  EXPECT_EQ(run.ax(), GetParam().ax) << GetParam().name;
}

// Several cases load only AL and count on AH starting at zero. In "sub borrows into sbb", 1 - 2
// leaves AL = 0xFF with carry set, and 5 - 0 - 1 makes AH 4. The two compares use the same bytes:
// 0xFE is -2 for JL, which skips the load of AH, but 254 for JB, which does not. "mul and div"
// takes 16 * 3 = 48, clears DX as the high half of the dividend, and gets 9 from 48 / 5.
INSTANTIATE_TEST_SUITE_P(
    Instructions, CpuResults,
    testing::Values(
        Case{"mov add", {0xB8, 0x34, 0x12, 0x05, 0x11, 0x11, 0xCD, 0x20}, 0x2345},
        Case{"xor jz skips", {0x31, 0xC0, 0x74, 0x02, 0xB0, 0x01, 0xCD, 0x20}, 0x0000},
        Case{"loop counts", {0xB9, 0x05, 0x00, 0x31, 0xC0, 0x40, 0xE2, 0xFD, 0xCD, 0x20}, 0x0005},
        Case{"call push pop ret",
             {0xBB, 0x07, 0x00, 0xE8, 0x02, 0x00, 0xCD, 0x20, 0x53, 0x58, 0xC3},
             0x0007},
        Case{"byte to memory and back",
             {0xC6, 0x06, 0x00, 0x02, 0xAB, 0xA0, 0x00, 0x02, 0xCD, 0x20},
             0x00AB},
        Case{"word through [bx+si+disp8]",
             {0xBB, 0x00, 0x02, 0xBE, 0x10, 0x00, 0xC7, 0x40, 0x04, 0xEF, 0xBE, 0x8B, 0x40, 0x04,
              0xCD, 0x20},
             0xBEEF},
        Case{"sub borrows into sbb",
             {0xB0, 0x01, 0x2C, 0x02, 0xB4, 0x05, 0x80, 0xDC, 0x00, 0xCD, 0x20},
             0x04FF},
        Case{"shl sets carry for adc",
             {0xB0, 0x81, 0xD0, 0xE0, 0xB4, 0x00, 0x80, 0xD4, 0x00, 0xCD, 0x20},
             0x0102},
        Case{"jl on signed compare",
             {0xB0, 0xFE, 0x3C, 0x01, 0x7C, 0x02, 0xB4, 0x01, 0xCD, 0x20},
             0x00FE},
        Case{"jb not taken on unsigned compare",
             {0xB0, 0xFE, 0x3C, 0x01, 0x72, 0x02, 0xB4, 0x01, 0xCD, 0x20},
             0x01FE},
        Case{"mul and div",
             {0xB8, 0x10, 0x00, 0xBB, 0x03, 0x00, 0xF7, 0xE3, 0x31, 0xD2, 0xBB, 0x05, 0x00, 0xF7,
              0xF3, 0xCD, 0x20},
             0x0009},
        Case{"rep stosb then lodsb",
             {0xBF, 0x00, 0x03, 0xB9, 0x04, 0x00, 0xB0, 0x5A, 0xFC, 0xF3, 0xAA, 0xBE, 0x03, 0x03,
              0xB0, 0x00, 0xAC, 0xCD, 0x20},
             0x005A},
        Case{"near jump over code", {0xE9, 0x02, 0x00, 0xB0, 0x01, 0xB0, 0x02, 0xCD, 0x20}, 0x0002},
        Case{"push pop segment", {0x0E, 0x58, 0xCD, 0x20}, kSeg},
        Case{"neg and not", {0xB8, 0x01, 0x00, 0xF7, 0xD8, 0xF7, 0xD0, 0xCD, 0x20}, 0x0000}),
    [](const testing::TestParamInfo<Case>& param) {
      std::string n = param.param.name;
      // GoogleTest takes only letters, digits and underscores in a test name, so "[bx+si+disp8]"
      // would be refused as it stands.
      for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

TEST(CpuStops, EveryUnrunnableThingEndsTheRun) {
  EXPECT_EQ(CpuRun({0x0F, 0x0B}).stop, Cpu8086::Stop::kUnknownOpcode);
  EXPECT_EQ(CpuRun({0xF4}).stop, Cpu8086::Stop::kHalted);
  EXPECT_EQ(CpuRun({0xCD, 0x13}).stop, Cpu8086::Stop::kUnhandledInterrupt);
  EXPECT_EQ(CpuRun({0xB3, 0x00, 0xF6, 0xF3}).stop, Cpu8086::Stop::kDivideError);
  // 0xFE is a displacement of -2 from the next instruction, so the two-byte jump lands on itself.
  CpuRun forever({0xEB, 0xFE}, 5000);
  EXPECT_EQ(forever.stop, Cpu8086::Stop::kStepLimit);
  EXPECT_EQ(forever.cpu.Steps(), 5000u);
}

// CX is cleared and decremented to 0xFFFF, asking for 65535 stores against a limit of 1000. ES is
// moved to 0x2000 so that the fill cannot overwrite the running code.
TEST(CpuStops, RepeatedStringCountsAgainstTheLimit) {
  // rep stosb over a whole other segment, then a jump to itself: the limit holds.
  CpuRun run({0xB8, 0x00, 0x20, 0x8E, 0xC0, 0x31, 0xC9, 0x49, 0xF3, 0xAA, 0xEB, 0xFE}, 1000);
  EXPECT_EQ(run.stop, Cpu8086::Stop::kStepLimit);
}

}  // namespace
}  // namespace machine
