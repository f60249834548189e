// The 8086 interpreter's arithmetic, logic, shifts, multiplication, division
// and flag instructions, each checked on every register, flag and byte.
#include <gtest/gtest.h>

#include "tests/machine/cpu/cpu8086_cases.h"

namespace machine::cpu_cases {
namespace {

// Drives the 8086 interpreter with short instruction sequences and compares the whole machine
// state afterwards. Six tables of cases feed one parameterized test, which hands the current case
// to RunCase; a seventh group, Conditions, builds its cases in a loop and calls RunCase itself. A
// case starts from the shared start state, where the flags are 0x0202, and overrides just the
// registers and memory it names. Since an unlisted register, flag or byte must keep its value, an
// empty result list is itself a check. Flag expectations are written through Flags(), which keeps
// interrupts enabled, or as kOn when interrupts are off.
constexpr uint16_t kOn = 0x0002;  // the bit that always reads as set
// Flags the 8086 leaves undefined after a multiplication, and after a division.
constexpr uint16_t kAfterMul = S | Z | A | P, kAfterDiv = C | P | A | Z | S | O;

// Carries no state of its own; it ties the Case parameter type to the suite name that the six
// instantiations below share. A new table needs just another instantiation with its own prefix,
// not another fixture.
class Arithmetic : public testing::TestWithParam<Case> {};
// Runs once for every case in every table. gtest needs the generated names within one
// instantiation to be distinct, and CaseName builds them from the case's name, so two cases in a
// table must not share one.
TEST_P(Arithmetic, EndsInTheStateTheCaseGives) {
  // The check is made inside RunCase, against what the case lists. A register missing from the
  // case's out list is therefore held to its starting value, not ignored.
  RunCase(GetParam());
}

// These opcodes carry the operation in bits 3 to 5 and the operand form in the low three bits, so
// the cases spread over both. Parity looks at the low byte while sign follows the operand width:
// 0FFFh and F0F0h give 00F0h, four set bits for P but no S, because bit 15 is clear. The bp+di
// case puts different bytes at offset 0015h in two segments: FFh xor 0Fh from the stack segment
// gives F0h, while the data segment's F0h would give 0Fh. Designated initializers must follow the
// order of Case's members.
INSTANTIATE_TEST_SUITE_P(
    AluForms, Arithmetic,
    testing::Values(Case{.name = "add rm8 r8 into memory carries and overflows",
                         .code = {0x00, 0x07},  // add [bx],al
                         .in = {{BX, 0x0200}, {AX, 0x0080}},
                         .memory = {{kSeg, 0x0200, {0x80}}},
                         .out = {{FL, Flags(C | P | Z | O)}},
                         .writes = {{kSeg, 0x0200, {0x00}}}},
                    Case{.name = "adc r16 rm16 takes the carry in",
                         .code = {0x13, 0x14},  // adc dx,[si]
                         .in = {{SI, 0x0300}, {DX, 0x7FFF}, {FL, Flags(C)}},
                         .memory = {{kSeg, 0x0300, {0x00, 0x00}}},
                         .out = {{DX, 0x8000}, {FL, Flags(P | A | S | O)}}},
                    Case{.name = "sub r8 rm8 borrows",
                         .code = {0x2A, 0xC3},  // sub al,bl
                         .in = {{AX, 0x1203}, {BX, 0x0005}},
                         .out = {{AX, 0x12FE}, {FL, Flags(C | A | S)}}},
                    Case{.name = "sbb ax imm16 with the borrow in",
                         .code = {0x1D, 0x34, 0x12},  // sbb ax,1234h
                         .in = {{AX, 0x1234}, {FL, Flags(C)}},
                         .out = {{AX, 0xFFFF}, {FL, Flags(C | P | A | S)}}},
                    Case{.name = "or al imm8 clears carry overflow and aux",
                         .code = {0x0C, 0x0F},  // or al,0Fh
                         .in = {{AX, 0x12F0}, {FL, Flags(C | A | O)}},
                         .out = {{AX, 0x12FF}, {FL, Flags(P | S)}}},
                    Case{.name = "and rm16 r16 through bx disp16",
                         .code = {0x21, 0x87, 0x00, 0x01},  // and [bx+0100h],ax
                         .in = {{BX, 0x0200}, {AX, 0xF0F0}},
                         .memory = {{kSeg, 0x0300, {0xFF, 0x0F}}},
                         .out = {{FL, Flags(P)}},
                         .writes = {{kSeg, 0x0300, {0xF0, 0x00}}}},
                    Case{.name = "xor r8 rm8 through bp di reads the stack segment",
                         .code = {0x32, 0x23},  // xor ah,[bp+di]
                         .in = {{SS, 0x2000}, {BP, 0x0010}, {DI, 0x0005}, {AX, 0xFF00}},
                         .memory = {{0x2000, 0x0015, {0x0F}}, {kSeg, 0x0015, {0xF0}}},
                         .out = {{AX, 0xF000}, {FL, Flags(P | S)}}},
                    Case{.name = "cmp rm16 r16 keeps both operands",
                         .code = {0x39, 0xD8},  // cmp ax,bx
                         .in = {{AX, 0x0001}, {BX, 0x0002}},
                         .out = {{FL, Flags(C | P | A | S)}}},
                    Case{.name = "cmp al imm8 equal",
                         .code = {0x3C, 0x41},  // cmp al,41h
                         .in = {{AX, 0x0041}},
                         .out = {{FL, Flags(P | Z)}}},
                    Case{.name = "add al imm8 half carry",
                         .code = {0x04, 0x01},  // add al,1
                         .in = {{AX, 0x000F}},
                         .out = {{AX, 0x0010}, {FL, Flags(A)}}},
                    Case{.name = "add ax imm16 signed overflow",
                         .code = {0x05, 0x00, 0x40},  // add ax,4000h
                         .in = {{AX, 0x4000}},
                         .out = {{AX, 0x8000}, {FL, Flags(P | S | O)}}},
                    Case{.name = "sub rm8 r8 into a high register",
                         .code = {0x28, 0xDC},  // sub ah,bl
                         .in = {{AX, 0x8012}, {BX, 0x0001}},
                         .out = {{AX, 0x7F12}, {FL, Flags(A | O)}}}),
    CaseName);

// Opcodes 80h to 83h share one encoding: the middle field of the second byte picks the operation,
// so C8h after 82h means OR on al. With 83h the immediate is one byte widened with its sign. In
// the sbb case 80h becomes FF80h, and 0 - FF80h - 1 leaves 007Fh with a borrow; without the
// widening the result would be FF7Fh. The override case stores F5h in the code segment and 33h in
// the data segment at the same offset, so using the wrong segment changes both the value and the
// place written.
INSTANTIATE_TEST_SUITE_P(
    ImmediateGroup, Arithmetic,
    testing::Values(Case{.name = "80 add byte in memory wraps to zero",
                         .code = {0x80, 0x07, 0x01},  // add byte [bx],1
                         .in = {{BX, 0x0200}},
                         .memory = {{kSeg, 0x0200, {0xFF}}},
                         .out = {{FL, Flags(C | P | A | Z)}},
                         .writes = {{kSeg, 0x0200, {0x00}}}},
                    Case{.name = "81 sub word register imm16",
                         .code = {0x81, 0xEB, 0x00, 0x10},  // sub bx,1000h
                         .in = {{BX, 0x0FFF}},
                         .out = {{BX, 0xFFFF}, {FL, Flags(C | P | S)}}},
                    Case{.name = "83 add sign extends its byte",
                         .code = {0x83, 0xC0, 0xFF},  // add ax,-1
                         .in = {{AX, 0x0001}},
                         .out = {{AX, 0x0000}, {FL, Flags(C | P | A | Z)}}},
                    Case{.name = "83 cmp keeps the operand",
                         .code = {0x83, 0xF9, 0x05},  // cmp cx,5
                         .in = {{CX, 0x0005}},
                         .out = {{FL, Flags(P | Z)}}},
                    Case{.name = "82 is the byte form again",
                         .code = {0x82, 0xC8, 0x80},  // or al,80h
                         .in = {{AX, 0x0001}},
                         .out = {{AX, 0x0081}, {FL, Flags(P | S)}}},
                    Case{.name = "80 and with a code segment override",
                         .code = {0x2E, 0x80, 0x26, 0x00, 0x02, 0x0F},  // and byte cs:[0200h],0Fh
                         .in = {{DS, 0x3000}},
                         .memory = {{kSeg, 0x0200, {0xF5}}, {0x3000, 0x0200, {0x33}}},
                         .out = {{FL, Flags(P)}},
                         .writes = {{kSeg, 0x0200, {0x05}}}},
                    Case{.name = "81 adc word in memory",
                         .code = {0x81, 0x17, 0x01, 0x00},  // adc word [bx],1
                         .in = {{BX, 0x0200}, {FL, Flags(C)}},
                         .memory = {{kSeg, 0x0200, {0xFE, 0xFF}}},
                         .out = {{FL, Flags(C | P | A | Z)}},
                         .writes = {{kSeg, 0x0200, {0x00, 0x00}}}},
                    Case{.name = "80 xor byte register",
                         .code = {0x80, 0xF3, 0xFF},  // xor bl,0FFh
                         .in = {{BX, 0x120F}},
                         .out = {{BX, 0x12F0}, {FL, Flags(P | S)}}},
                    Case{.name = "83 sbb word memory sign extended",
                         .code = {0x83, 0x1F, 0x80},  // sbb word [bx],-80h
                         .in = {{BX, 0x0200}, {FL, Flags(C)}},
                         .memory = {{kSeg, 0x0200, {0x00, 0x00}}},
                         .out = {{FL, Flags(C | A)}},
                         .writes = {{kSeg, 0x0200, {0x7F, 0x00}}}}),
    CaseName);

// INC and DEC leave the carry as it was, unlike ADD and SUB: 7FFFh + 1 produces no carry, yet the
// C set beforehand must survive. NOT touches no flag, which its case states by listing no FL
// result. NEG acts as 0 minus the operand, so the carry clears for zero alone, and 8000h negates
// to itself with overflow. In the F6h and F7h groups TEST takes an immediate while NOT and NEG do
// not; reading one for those would swallow the INT 20h appended after the code.
INSTANTIATE_TEST_SUITE_P(IncDecTestUnary, Arithmetic,
                         testing::Values(Case{.name = "inc register keeps the carry and overflows",
                                              .code = {0x40},  // inc ax
                                              .in = {{AX, 0x7FFF}, {FL, Flags(C)}},
                                              .out = {{AX, 0x8000},
                                                      {FL, Flags(C | P | A | S | O)}}},
                                         Case{.name = "dec register to zero",
                                              .code = {0x4F},  // dec di
                                              .in = {{DI, 0x0001}},
                                              .out = {{DI, 0x0000}, {FL, Flags(P | Z)}}},
                                         Case{.name = "inc word in memory",
                                              .code = {0xFF, 0x07},  // inc word [bx]
                                              .in = {{BX, 0x0200}},
                                              .memory = {{kSeg, 0x0200, {0xFF, 0x7F}}},
                                              .out = {{FL, Flags(P | A | S | O)}},
                                              .writes = {{kSeg, 0x0200, {0x00, 0x80}}}},
                                         Case{.name = "dec byte in memory keeps the carry",
                                              .code = {0xFE, 0x0F},  // dec byte [bx]
                                              .in = {{BX, 0x0200}, {FL, Flags(C)}},
                                              .memory = {{kSeg, 0x0200, {0x00}}},
                                              .out = {{FL, Flags(C | P | A | S)}},
                                              .writes = {{kSeg, 0x0200, {0xFF}}}},
                                         Case{.name = "test r8 r8 sets flags only and clears carry",
                                              .code = {0x84, 0xC4},  // test ah,al
                                              .in = {{AX, 0xF00F}, {FL, Flags(C | O)}},
                                              .out = {{FL, Flags(P | Z)}}},
                                         Case{.name = "test rm16 r16 in memory",
                                              .code = {0x85, 0x07},  // test [bx],ax
                                              .in = {{BX, 0x0200}, {AX, 0x8001}},
                                              .memory = {{kSeg, 0x0200, {0x00, 0x80}}},
                                              .out = {{FL, Flags(P | S)}}},
                                         Case{.name = "test al imm8",
                                              .code = {0xA8, 0x80},
                                              .in = {{AX, 0x0080}},
                                              .out = {{FL, Flags(S)}}},
                                         Case{.name = "test ax imm16",
                                              .code = {0xA9, 0x00, 0x01},
                                              .in = {{AX, 0x0100}},
                                              .out = {{FL, Flags(P)}}},
                                         Case{.name = "f6 test imm8 in memory",
                                              .code = {0xF6, 0x07, 0x01},  // test byte [bx],1
                                              .in = {{BX, 0x0200}},
                                              .memory = {{kSeg, 0x0200, {0x02}}},
                                              .out = {{FL, Flags(P | Z)}}},
                                         Case{.name = "f7 test imm16 register",
                                              .code = {0xF7, 0xC2, 0x00, 0x80},  // test dx,8000h
                                              .in = {{DX, 0x8000}},
                                              .out = {{FL, Flags(P | S)}}},
                                         Case{.name = "not word in memory touches no flag",
                                              .code = {0xF7, 0x17},  // not word [bx]
                                              .in = {{BX, 0x0200}, {FL, Flags(C | Z)}},
                                              .memory = {{kSeg, 0x0200, {0xFF, 0x00}}},
                                              .writes = {{kSeg, 0x0200, {0x00, 0xFF}}}},
                                         Case{.name = "neg byte register",
                                              .code = {0xF6, 0xDB},  // neg bl
                                              .in = {{BX, 0x1201}},
                                              .out = {{BX, 0x12FF}, {FL, Flags(C | P | A | S)}}},
                                         Case{.name = "neg zero clears the carry",
                                              .code = {0xF6, 0xD8},  // neg al
                                              .in = {{AX, 0x1200}, {FL, Flags(C)}},
                                              .out = {{FL, Flags(P | Z)}}},
                                         Case{.name = "neg of the smallest word overflows",
                                              .code = {0xF7, 0xD8},  // neg ax
                                              .in = {{AX, 0x8000}},
                                              .out = {{FL, Flags(C | P | S | O)}}}),
                         CaseName);

// C and O after a multiplication tell whether the upper half holds anything needed. For MUL that
// means a nonzero upper half: 10h * 10h = 0100h sets both. For IMUL it means the upper half is not
// the sign extension of the lower: 4000h * 2 gives 0000:8000h, which sets both, while FFh * 2
// gives FFFEh, which is -2 and fits in a byte. Signed division truncates and the remainder takes
// the dividend's sign: -7 / 2 is -3 remainder -1, so AX ends as FFFDh with FFh in ah and FDh in
// al.
INSTANTIATE_TEST_SUITE_P(
    MulDiv, Arithmetic,
    testing::Values(Case{.name = "mul byte into ax",
                         .code = {0xF6, 0xE3},  // mul bl
                         .in = {{AX, 0x0010}, {BX, 0x0010}},
                         .out = {{AX, 0x0100}, {FL, Flags(C | O)}},
                         .undefinedFlags = kAfterMul},
                    Case{.name = "mul word into dx ax",
                         .code = {0xF7, 0xE1},  // mul cx
                         .in = {{AX, 0x1234}, {CX, 0x0100}},
                         .out = {{AX, 0x3400}, {DX, 0x0012}, {FL, Flags(C | O)}},
                         .undefinedFlags = kAfterMul},
                    Case{.name = "mul word that fits clears carry and overflow",
                         .code = {0xF7, 0xE3},  // mul bx
                         .in = {{AX, 0x0003}, {BX, 0x0004}, {FL, Flags(C | O)}},
                         .out = {{AX, 0x000C}, {DX, 0x0000}, {FL, Flags(0)}},
                         .undefinedFlags = kAfterMul},
                    Case{.name = "imul byte negative fits",
                         .code = {0xF6, 0xEB},  // imul bl
                         .in = {{AX, 0x12FF}, {BX, 0x0002}},
                         .out = {{AX, 0xFFFE}, {FL, Flags(0)}},
                         .undefinedFlags = kAfterMul},
                    Case{.name = "imul word past the signed range",
                         .code = {0xF7, 0xEB},  // imul bx
                         .in = {{AX, 0x4000}, {BX, 0x0002}},
                         .out = {{AX, 0x8000}, {DX, 0x0000}, {FL, Flags(C | O)}},
                         .undefinedFlags = kAfterMul},
                    Case{.name = "imul word negative into dx",
                         .code = {0xF7, 0xE9},  // imul cx
                         .in = {{AX, 0xFFFF}, {CX, 0x0100}},
                         .out = {{AX, 0xFF00}, {DX, 0xFFFF}, {FL, Flags(0)}},
                         .undefinedFlags = kAfterMul},
                    Case{.name = "div byte quotient in al remainder in ah",
                         .code = {0xF6, 0xF3},  // div bl
                         .in = {{AX, 0x0107}, {BX, 0x0010}},
                         .out = {{AX, 0x0710}},
                         .undefinedFlags = kAfterDiv},
                    Case{.name = "div word of dx ax",
                         .code = {0xF7, 0xF3},  // div bx
                         .in = {{DX, 0x0001}, {AX, 0x0005}, {BX, 0x0010}},
                         .out = {{AX, 0x1000}, {DX, 0x0005}},
                         .undefinedFlags = kAfterDiv},
                    Case{.name = "idiv byte rounds toward zero",
                         .code = {0xF6, 0xFB},  // idiv bl
                         .in = {{AX, 0xFFF9}, {BX, 0x0002}},
                         .out = {{AX, 0xFFFD}},
                         .undefinedFlags = kAfterDiv},
                    Case{.name = "idiv word negative dividend",
                         .code = {0xF7, 0xFB},  // idiv bx
                         .in = {{DX, 0xFFFF}, {AX, 0xFFF9}, {BX, 0x0002}},
                         .out = {{AX, 0xFFFD}, {DX, 0xFFFF}},
                         .undefinedFlags = kAfterDiv},
                    Case{.name = "div byte from memory",
                         .code = {0xF6, 0x37},  // div byte [bx]
                         .in = {{AX, 0x0064}, {BX, 0x0200}},
                         .memory = {{kSeg, 0x0200, {0x07}}},
                         .out = {{AX, 0x020E}},
                         .undefinedFlags = kAfterDiv}),
    CaseName);

// Rotates change C and O but leave S, Z, A and P, so rcr of 1 ends at zero without setting Z. O is
// defined for a count of one; the cases with larger counts mark it undefined, and the shifts mark
// A as well. C holds the last bit moved out: 4001h shifted left twice drops first a 0, then a 1,
// leaving 0004h with C set. RCL and RCR rotate through the carry as an extra bit: 03h rotated
// right twice with C clear goes to 01h, then 80h, with C set both times. A zero count must not
// recompute flags, or FFh would give P and S.
INSTANTIATE_TEST_SUITE_P(
    ShiftsAndRotates, Arithmetic,
    testing::Values(Case{.name = "rol byte by one",
                         .code = {0xD0, 0xC0},  // rol al,1
                         .in = {{AX, 0x0081}},
                         .out = {{AX, 0x0003}, {FL, Flags(C | O)}}},
                    Case{.name = "ror word by one",
                         .code = {0xD1, 0xCB},  // ror bx,1
                         .in = {{BX, 0x0001}},
                         .out = {{BX, 0x8000}, {FL, Flags(C | O)}}},
                    Case{.name = "rcl byte through the carry",
                         .code = {0xD0, 0xD4},  // rcl ah,1
                         .in = {{AX, 0x4000}, {FL, Flags(C)}},
                         .out = {{AX, 0x8100}, {FL, Flags(O)}}},
                    Case{.name = "rcr word leaves the zero flag alone",
                         .code = {0xD1, 0xD9},  // rcr cx,1
                         .in = {{CX, 0x0001}},
                         .out = {{CX, 0x0000}, {FL, Flags(C)}}},
                    Case{.name = "shl word by cl",
                         .code = {0xD3, 0xE0},  // shl ax,cl
                         .in = {{AX, 0x4001}, {CX, 0x0002}},
                         .out = {{AX, 0x0004}, {FL, Flags(C)}},
                         .undefinedFlags = A | O},
                    Case{.name = "shr byte in memory by one",
                         .code = {0xD0, 0x2F},  // shr byte [bx],1
                         .in = {{BX, 0x0200}},
                         .memory = {{kSeg, 0x0200, {0x81}}},
                         .out = {{FL, Flags(C | O)}},
                         .writes = {{kSeg, 0x0200, {0x40}}},
                         .undefinedFlags = A},
                    Case{.name = "sar byte by cl keeps the sign",
                         .code = {0xD2, 0xF8},  // sar al,cl
                         .in = {{AX, 0x0084}, {CX, 0x0002}},
                         .out = {{AX, 0x00E1}, {FL, Flags(P | S)}},
                         .undefinedFlags = A | O},
                    Case{.name = "sar word by one",
                         .code = {0xD1, 0xFA},  // sar dx,1
                         .in = {{DX, 0x8001}},
                         .out = {{DX, 0xC000}, {FL, Flags(C | P | S)}},
                         .undefinedFlags = A},
                    Case{.name = "shift by a zero count changes nothing",
                         .code = {0xD2, 0xE0},  // shl al,cl
                         .in = {{AX, 0x00FF}, {CX, 0x0000}, {FL, Flags(C | Z)}}},
                    Case{.name = "the sixth shift is shl again",
                         .code = {0xD0, 0xF0},
                         .in = {{AX, 0x0040}},
                         .out = {{AX, 0x0080}, {FL, Flags(S | O)}},
                         .undefinedFlags = A},
                    Case{.name = "rol word by sixteen comes round",
                         .code = {0xD3, 0xC3},  // rol bx,cl
                         .in = {{BX, 0x8001}, {CX, 0x0010}},
                         .out = {{FL, Flags(C)}},
                         .undefinedFlags = O},
                    Case{.name = "rcr byte by cl",
                         .code = {0xD2, 0xDB},  // rcr bl,cl
                         .in = {{BX, 0x0003}, {CX, 0x0002}},
                         .out = {{BX, 0x0080}, {FL, Flags(C)}},
                         .undefinedFlags = O}),
    CaseName);

// The start state already has interrupts enabled, so sti begins from kOn to have something to
// change, and cli ends there. SAHF takes five bits of ah and no others: FFh gives 02D7h, with the
// fixed bits and O untouched. LAHF is the mirror image, with bit 1 reading as set, hence D7h. POPF
// of FFFFh yields FFD7h because bits 3 and 5 stay clear while bits 12 to 15 stay set; SP wraps
// from FFFEh to 0000h. PUSHF stores the low byte first, so 0A97h appears as 97h, 0Ah.
INSTANTIATE_TEST_SUITE_P(
    FlagInstructions, Arithmetic,
    testing::Values(
        Case{.name = "cmc", .code = {0xF5}, .out = {{FL, Flags(C)}}},
        Case{.name = "clc", .code = {0xF8}, .in = {{FL, Flags(C)}}, .out = {{FL, Flags(0)}}},
        Case{.name = "stc", .code = {0xF9}, .out = {{FL, Flags(C)}}},
        Case{.name = "cli", .code = {0xFA}, .out = {{FL, kOn}}},
        Case{.name = "sti", .code = {0xFB}, .in = {{FL, kOn}}, .out = {{FL, Flags(0)}}},
        Case{.name = "cld", .code = {0xFC}, .in = {{FL, Flags(D)}}, .out = {{FL, Flags(0)}}},
        Case{.name = "std", .code = {0xFD}, .out = {{FL, Flags(D)}}},
        Case{.name = "sahf takes only the five flags",
             .code = {0x9E},
             .in = {{AX, 0xFF00}},
             .out = {{FL, Flags(C | P | A | Z | S)}}},
        Case{.name = "lahf copies the low flags",
             .code = {0x9F},
             .in = {{AX, 0x0012}, {FL, Flags(C | P | A | Z | S | O)}},
             .out = {{AX, 0xD712}}},
        Case{.name = "pushf stores the flags",
             .code = {0x9C},
             .in = {{FL, Flags(C | P | A | S | O)}},
             .out = {{SP, 0xFFFC}},
             .writes = {{kSeg, 0xFFFC, {0x97, 0x0A}}}},
        Case{.name = "popf keeps the 8086's fixed bits",
             .code = {0x9D},
             .memory = {{kSeg, 0xFFFE, {0xFF, 0xFF}}},
             .out = {{SP, 0x0000}, {FL, 0xFFD7}}},
        Case{.name = "cbw of a negative byte",
             .code = {0x98},
             .in = {{AX, 0x1280}},
             .out = {{AX, 0xFF80}}},
        Case{.name = "cbw of a positive byte",
             .code = {0x98},
             .in = {{AX, 0x127F}},
             .out = {{AX, 0x007F}}},
        Case{.name = "cwd of a negative word",
             .code = {0x99},
             .in = {{AX, 0x8000}},
             .out = {{DX, 0xFFFF}}},
        Case{.name = "cwd of a positive word",
             .code = {0x99},
             .in = {{AX, 0x7FFF}},
             .out = {{DX, 0x0000}}},
        Case{.name = "nop", .code = {0x90}}),
    CaseName);

// The flags a conditional jump reads.
struct JumpFlags {
  // The order matters: the test below fills this struct by position from the bits of a counter, so
  // moving a field without moving its initializer swaps two flags. The auxiliary carry is absent
  // because no conditional jump reads it.
  bool cf, zf, sf, of, pf;
};

// The sixteen conditional jumps, each with its condition as the processor
// manual states it.
struct Condition {
  // The opcodes run from 70h to 7Fh in pairs, where the low bit negates the condition: 74h jumps
  // on ZF=1 and 75h on ZF=0.
  uint8_t opcode;
  // Used at the front of the case name, so a failure tells which jump and which flags it came
  // from.
  const char* name;
  // A plain function pointer suffices because the lambdas in the table capture nothing, and that
  // also lets the table be constexpr. It states the expected answer independently of the
  // interpreter.
  bool (*taken)(const JumpFlags&);
};
// Unsigned comparisons read CF and ZF, signed ones read SF, OF and ZF. Comparing 8000h with 1
// shows the difference: the subtraction gives 7FFFh with SF=0, OF=1 and CF=0. JL is taken, since
// -32768 is less than 1, while JB is not, since 32768 is above 1. This is why the signed
// conditions compare SF with OF instead of testing SF alone.
constexpr Condition kConditions[] = {
    {0x70, "JO", [](const JumpFlags& f) { return f.of; }},                   // OF=1
    {0x71, "JNO", [](const JumpFlags& f) { return !f.of; }},                 // OF=0
    {0x72, "JB", [](const JumpFlags& f) { return f.cf; }},                   // CF=1
    {0x73, "JNB", [](const JumpFlags& f) { return !f.cf; }},                 // CF=0
    {0x74, "JZ", [](const JumpFlags& f) { return f.zf; }},                   // ZF=1
    {0x75, "JNZ", [](const JumpFlags& f) { return !f.zf; }},                 // ZF=0
    {0x76, "JBE", [](const JumpFlags& f) { return f.cf || f.zf; }},          // CF=1 or ZF=1
    {0x77, "JA", [](const JumpFlags& f) { return !f.cf && !f.zf; }},         // CF=0 and ZF=0
    {0x78, "JS", [](const JumpFlags& f) { return f.sf; }},                   // SF=1
    {0x79, "JNS", [](const JumpFlags& f) { return !f.sf; }},                 // SF=0
    {0x7A, "JP", [](const JumpFlags& f) { return f.pf; }},                   // PF=1
    {0x7B, "JNP", [](const JumpFlags& f) { return !f.pf; }},                 // PF=0
    {0x7C, "JL", [](const JumpFlags& f) { return f.sf != f.of; }},           // SF!=OF
    {0x7D, "JGE", [](const JumpFlags& f) { return f.sf == f.of; }},          // SF=OF
    {0x7E, "JLE", [](const JumpFlags& f) { return f.zf || f.sf != f.of; }},  // ZF=1 or SF!=OF
    {0x7F, "JG", [](const JumpFlags& f) { return !f.zf && f.sf == f.of; }},  // ZF=0 and SF=OF
};

// Every conditional jump against every combination of the five flags it can
// read: taken, it skips the "mov al,1" after it.
TEST(Conditions, EveryJumpAgainstEveryFlagCombination) {
  // Sixteen jumps times thirty-two flag combinations make 512 runs, all inside one gtest test.
  for (const Condition& condition : kConditions) {
    // Five flags give 2^5 = 32 combinations, so the counter's low five bits list them without gaps
    // or repeats. Some cannot follow from one arithmetic instruction, such as ZF and SF both set,
    // but the jump must still decide by its condition.
    for (int bits = 0; bits < 32; ++bits) {
      // Bit 0 is CF, bit 1 ZF, bit 2 SF, bit 3 OF and bit 4 PF. A counter of 9, binary 01001, thus
      // sets CF and OF.
      const JumpFlags f{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0,
                        (bits & 16) != 0};
      // The counter's bits are not the processor's flag positions, so they are translated here.
      // For a counter of 9 the result is C | O over the start flags, 0A03h. The cast is needed
      // because the conditional operators and the ORs work in int.
      const uint16_t flags = Flags(static_cast<uint16_t>(
          (f.cf ? C : 0) | (f.zf ? Z : 0) | (f.sf ? S : 0) | (f.of ? O : 0) | (f.pf ? P : 0)));
      // Kept in a named string because Case stores just a pointer to its name; the text has to
      // outlive the RunCase call below. The parentheses matter too, since + binds tighter than the
      // conditional operator.
      const std::string name = std::string(condition.name) + " with CF=" + (f.cf ? "1" : "0") +
                               " ZF=" + (f.zf ? "1" : "0") + " SF=" + (f.sf ? "1" : "0") +
                               " OF=" + (f.of ? "1" : "0") + " PF=" + (f.pf ? "1" : "0");
      // The displacement counts from the end of the two-byte jump: with the code at 0100h, a taken
      // jump goes from 0102h to 0104h, past the two-byte mov and onto the appended INT 20h. Both
      // paths thus end at the same instruction and differ in al alone. The 12h in ah shows that
      // the mov writes just the low byte, and FL is not listed as a result because a jump must
      // leave the flags alone.
      Case c{.name = name.c_str(),
             .code = {condition.opcode, 0x02, 0xB0, 0x01},  // jcc +2; mov al,1
             .in = {{AX, 0x1200}, {FL, flags}}};
      // A jump not taken falls into the mov, so AX becomes 1201h. For a taken one the list stays
      // empty, which demands that AX still be 1200h. The case is built anew in every pass, so no
      // expectation carries over from the last.
      if (!condition.taken(f)) c.out = {{AX, 0x1201}};
      // Called directly rather than through the fixture, as the cases are computed here and their
      // expected result comes from the condition table.
      RunCase(c);
    }
  }
}

}  // namespace
}  // namespace machine::cpu_cases
