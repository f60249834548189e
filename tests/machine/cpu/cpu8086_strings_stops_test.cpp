// The 8086 interpreter's string instructions and its stops, each checked on
// every register, flag and byte.
#include <gtest/gtest.h>

#include "tests/machine/cpu/cpu8086_cases.h"

namespace machine::cpu_cases {
namespace {

// String cases point ES here because every segment register starts at kSeg, where a write through
// the wrong segment would land on the right address and go unnoticed. With ES moved, kOther:0300
// is linear 0x20300 and kSeg:0300 is 0x10300, so a store that used DS or an override for its
// destination changes bytes the case does not list.
constexpr uint16_t kOther = 0x2000;  // a second segment
// Placed at kSeg:0200, the address "lodsb through es" would read if the 0x26 prefix were ignored.
// AL would then become 0x11 instead of the 0x42 stored at kOther:0200. It is not in the case's
// writes, so it must also still be there after the run.
const std::vector<uint8_t> kDecoy{0x11, 0x11};
using Stop = Cpu8086::Stop;

// Holds no state and only carries a Case to the test body. Two instantiations share it, so their
// prefixes, Strings and Stops, have to differ, and within each one the names that CaseName gives
// must be unique, or GoogleTest refuses them.
class StringsAndStops : public testing::TestWithParam<Case> {};
// A stop case without an out list is a strict check: no register may move, SP included, and no
// byte may change. A divide error must therefore not push the flags, CS and IP as the real
// interrupt 0 would, and a refused opcode must have no partial effect. Only IP is exempt there, so
// a new stop case need not say where the run stood.
TEST_P(StringsAndStops, EndsInTheStateTheCaseGives) {
  // The divide cases sit on both sides of the limit. 0x0200 / 2 is 0x100, one too many for AL,
  // while 0x01FE / 2 is 0xFF and fits. Signed, 0x0100 / 1 is 256 and fails, while 0xFF80 is -128
  // and fits as AL = 0x80 with remainder 0 in AH. 0x80000000 / -1 would be +2147483648, which no
  // signed word holds. Divisions that succeed mask the six arithmetic flags, which the 8086 leaves
  // undefined.
  RunCase(GetParam());
}

// A compare steps its pointers and CX before the repeat condition ends it. In "repe cmpsb", 'C'
// against 'X' is the third pair, so CX goes from 5 to 2 and SI and DI move by 3. The flags are
// those of 0x43 - 0x58 = 0xEB: borrow, sign, a borrow out of the low nibble, and six one bits for
// even parity. "repne scasb" finds 0x43 third, taking CX from 10 to 7. With D set the element is
// still stored upward from DI, and only the step is negative: stosw fills 0300 and 0301, then
// leaves DI at 02FE.
INSTANTIATE_TEST_SUITE_P(
    Strings, StringsAndStops,
    testing::Values(
        Case{.name = "movsw forward into es",
             .code = {0xA5},
             .in = {{SI, 0x0200}, {DI, 0x0300}, {ES, kOther}},
             .memory = {{kSeg, 0x0200, {0x34, 0x12}}},
             .out = {{SI, 0x0202}, {DI, 0x0302}},
             .writes = {{kOther, 0x0300, {0x34, 0x12}}}},
        Case{.name = "movsb backward",
             .code = {0xA4},
             .in = {{SI, 0x0200}, {DI, 0x0300}, {FL, Flags(D)}},
             .memory = {{kSeg, 0x0200, {0x5A}}},
             .out = {{SI, 0x01FF}, {DI, 0x02FF}},
             .writes = {{kSeg, 0x0300, {0x5A}}}},
        Case{.name = "rep movsb with an override on the source",
             .code = {0x2E, 0xF3, 0xA4},
             .in = {{DS, 0x3000}, {CX, 0x0003}, {SI, 0x0200}, {DI, 0x0300}, {ES, kOther}},
             .memory = {{kSeg, 0x0200, {0x01, 0x02, 0x03}}, {0x3000, 0x0200, {9, 9, 9}}},
             .out = {{CX, 0x0000}, {SI, 0x0203}, {DI, 0x0303}},
             .writes = {{kOther, 0x0300, {0x01, 0x02, 0x03}}}},
        Case{.name = "repe cmpsb stops after the first difference",
             .code = {0xF3, 0xA6},
             .in = {{CX, 0x0005}, {SI, 0x0200}, {DI, 0x0300}},
             .memory = {{kSeg, 0x0200, {'A', 'B', 'C', 'D', 'E'}},
                        {kSeg, 0x0300, {'A', 'B', 'X', 'D', 'E'}}},
             .out = {{CX, 0x0002}, {SI, 0x0203}, {DI, 0x0303}, {FL, Flags(C | P | A | S)}}},
        Case{.name = "repne scasb stops on the match",
             .code = {0xF2, 0xAE},
             .in = {{AX, 0x1243}, {CX, 0x000A}, {DI, 0x0300}},
             .memory = {{kSeg, 0x0300, {'A', 'B', 'C', 'D'}}},
             .out = {{CX, 0x0007}, {DI, 0x0303}, {FL, Flags(P | Z)}}},
        Case{.name = "lodsw",
             .code = {0xAD},
             .in = {{SI, 0x0200}},
             .memory = {{kSeg, 0x0200, {0x34, 0x12}}},
             .out = {{AX, 0x1234}, {SI, 0x0202}}},
        Case{.name = "lodsb through es",
             .code = {0x26, 0xAC},
             .in = {{ES, kOther}, {SI, 0x0200}, {AX, 0x1200}},
             .memory = {{kOther, 0x0200, {0x42}}, {kSeg, 0x0200, kDecoy}},
             .out = {{AX, 0x1242}, {SI, 0x0201}}},
        Case{.name = "stosw backward",
             .code = {0xAB},
             .in = {{AX, 0xBEEF}, {DI, 0x0300}, {FL, Flags(D)}},
             .out = {{DI, 0x02FE}},
             .writes = {{kSeg, 0x0300, {0xEF, 0xBE}}}},
        Case{.name = "stosb always writes to es",
             .code = {0x2E, 0xAA},
             .in = {{ES, kOther}, {DI, 0x0300}, {AX, 0x12AB}},
             .out = {{DI, 0x0301}},
             .writes = {{kOther, 0x0300, {0xAB}}}},
        Case{.name = "rep with cx zero does nothing", .code = {0xF3, 0xAA}, .in = {{CX, 0x0000}}},
        Case{.name = "scasw equal",
             .code = {0xAF},
             .in = {{AX, 0x1234}, {DI, 0x0300}},
             .memory = {{kSeg, 0x0300, {0x34, 0x12}}},
             .out = {{DI, 0x0302}, {FL, Flags(P | Z)}}},
        Case{.name = "cmpsw below",
             .code = {0xA7},
             .in = {{SI, 0x0200}, {DI, 0x0300}},
             .memory = {{kSeg, 0x0200, {0x01, 0x00}}, {kSeg, 0x0300, {0x02, 0x00}}},
             .out = {{SI, 0x0202}, {DI, 0x0302}, {FL, Flags(C | P | A | S)}}}),
    CaseName);

// What cannot run ends the run and leaves the registers and memory as they were.
INSTANTIATE_TEST_SUITE_P(
    Stops, StringsAndStops,
    testing::Values(
        Case{.name = "0f", .code = {0x0F, 0x0B}, .stop = Stop::kUnknownOpcode},
        Case{.name = "pusha is not an 8086 instruction",
             .code = {0x60},
             .stop = Stop::kUnknownOpcode},
        Case{.name = "esc", .code = {0xD8, 0x00}, .stop = Stop::kUnknownOpcode},
        Case{.name = "wait", .code = {0x9B}, .stop = Stop::kUnknownOpcode},
        Case{.name = "enter is not an 8086 instruction",
             .code = {0xC8, 0x00, 0x00, 0x00},
             .stop = Stop::kUnknownOpcode},
        Case{.name = "in", .code = {0xE4, 0x60}, .stop = Stop::kUnknownOpcode},
        Case{.name = "lock", .code = {0xF0, 0x90}, .stop = Stop::kUnknownOpcode},
        Case{.name = "lea of a register", .code = {0x8D, 0xC0}, .stop = Stop::kUnknownOpcode},
        Case{.name = "les of a register", .code = {0xC4, 0xC0}, .stop = Stop::kUnknownOpcode},
        Case{.name = "lds of a register", .code = {0xC5, 0xC0}, .stop = Stop::kUnknownOpcode},
        Case{.name = "fe 2", .code = {0xFE, 0x10}, .stop = Stop::kUnknownOpcode},
        Case{.name = "far call through a register",
             .code = {0xFF, 0xD8},
             .stop = Stop::kUnknownOpcode},
        Case{.name = "far jump through a register",
             .code = {0xFF, 0xE8},
             .stop = Stop::kUnknownOpcode},
        Case{.name = "ff 7", .code = {0xFF, 0x38}, .stop = Stop::kUnknownOpcode},
        Case{.name = "hlt", .code = {0xF4}, .stop = Stop::kHalted},
        Case{.name = "int 13h unserved", .code = {0xCD, 0x13}, .stop = Stop::kUnhandledInterrupt},
        Case{.name = "div byte by zero",
             .code = {0xF6, 0xF3},
             .in = {{BX, 0x0000}},
             .stop = Stop::kDivideError},
        Case{.name = "div word quotient too large",
             .code = {0xF7, 0xF3},
             .in = {{DX, 0x0001}, {AX, 0x0000}, {BX, 0x0001}},
             .stop = Stop::kDivideError},
        Case{.name = "div byte quotient too large",
             .code = {0xF6, 0xF3},
             .in = {{AX, 0x0200}, {BX, 0x0002}},
             .stop = Stop::kDivideError},
        Case{.name = "idiv byte quotient too large",
             .code = {0xF6, 0xFB},
             .in = {{AX, 0x0100}, {BX, 0x0001}},
             .stop = Stop::kDivideError},
        Case{.name = "idiv word of the smallest by minus one",
             .code = {0xF7, 0xFB},
             .in = {{DX, 0x8000}, {AX, 0x0000}, {BX, 0xFFFF}},
             .stop = Stop::kDivideError},
        Case{.name = "idiv word by zero",
             .code = {0xF7, 0xFB},
             .in = {{BX, 0x0000}},
             .stop = Stop::kDivideError},
        // The largest quotients that still fit are no fault.
        Case{.name = "div byte quotient ff fits",
             .code = {0xF6, 0xF3},
             .in = {{AX, 0x01FE}, {BX, 0x0002}},
             .out = {{AX, 0x00FF}},
             .undefinedFlags = C | P | A | Z | S | O},
        Case{.name = "idiv byte quotient minus 128 fits",
             .code = {0xF6, 0xFB},
             .in = {{AX, 0xFF80}, {BX, 0x0001}},
             .out = {{AX, 0x0080}},
             .undefinedFlags = C | P | A | Z | S | O}),
    CaseName);

}  // namespace
}  // namespace machine::cpu_cases
