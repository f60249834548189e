/*
 * Fetches, decodes and executes one instruction at a time. Run loops over Step, which resets the
 * prefix state, reads prefixes and opcode at CS:IP, and then either executes the instruction
 * itself or passes it to StepAlu, StepString or StepGroup. Instruction bytes are read through
 * Fetch8 and Fetch16, which advance ip_, so operands must be fetched in the order they are
 * encoded. FetchModRm resolves an operand to a register number or an address, and the GetRm and
 * SetRm helpers hide which one it is. A false return from Step ends the run with its reason in
 * stop_.
 */
#include "machine/cpu/cpu8086.h"

namespace machine {

namespace {

constexpr uint16_t Lo(uint16_t v) {
  return v & 0xFF;
}
constexpr uint16_t SignExtend8(uint8_t v) {
  return static_cast<uint16_t>(static_cast<int8_t>(v));
}

}  // namespace

uint8_t Cpu8086::Read8(uint16_t segment, uint16_t offset) const {
  return memory_.ReadByte(Memory::Linear(segment, offset));
}
uint16_t Cpu8086::Read16(uint16_t segment, uint16_t offset) const {
  // The second offset is cut to 16 bits, so a word at FFFFh takes its high byte from offset 0 of
  // the same segment.
  return static_cast<uint16_t>(Read8(segment, offset) |
                               (Read8(segment, static_cast<uint16_t>(offset + 1)) << 8));
}
void Cpu8086::Write8(uint16_t segment, uint16_t offset, uint8_t value) {
  memory_.WriteByte(Memory::Linear(segment, offset), value);
}
void Cpu8086::Write16(uint16_t segment, uint16_t offset, uint16_t value) {
  Write8(segment, offset, static_cast<uint8_t>(value));
  Write8(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

uint8_t Cpu8086::Fetch8() {
  const uint8_t b = Read8(segs_[kCS], ip_);
  ++ip_;
  return b;
}
uint16_t Cpu8086::Fetch16() {
  const uint16_t w = Read16(segs_[kCS], ip_);
  ip_ = static_cast<uint16_t>(ip_ + 2);
  return w;
}

uint16_t Cpu8086::DefaultSegment(uint16_t segment) const {
  // A prefix replaces whichever default the caller passes, the stack segment for BP addresses
  // included.
  return segOverride_ >= 0 ? segs_[segOverride_] : segment;
}

Cpu8086::ModRm Cpu8086::FetchModRm() {
  ModRm m;
  const uint8_t b = Fetch8();
  m.mod = b >> 6;
  m.reg = (b >> 3) & 7;
  m.rm = b & 7;
  // Mod 3 names a register in rm, so there is no displacement to fetch, and segment and offset
  // stay 0.
  if (m.mod == 3) return m;
  uint16_t disp = 0;
  if (m.mod == 1) disp = SignExtend8(Fetch8());
  if (m.mod == 2) disp = Fetch16();
  // Mod 0 with rm 6 would be plain BP by the table below, but the encoding uses it for a bare
  // 16-bit address, which defaults to DS.
  if (m.mod == 0 && m.rm == 6) {
    m.offset = Fetch16();
    m.segment = DefaultSegment(segs_[kDS]);
    return m;
  }
  static constexpr uint8_t kBase[8] = {kBX, kBX, kBP, kBP, kSI, kDI, kBP, kBX};
  static constexpr int kIndex[8] = {kSI, kDI, kSI, kDI, -1, -1, -1, -1};
  // The sum wraps at 16 bits. With mod 1, rm 2, BP 0100h, SI 0010h and displacement byte FEh, it
  // is 0110h + FFFEh = 010Eh, in SS.
  uint16_t ea = regs_[kBase[m.rm]];
  if (kIndex[m.rm] >= 0) ea = static_cast<uint16_t>(ea + regs_[kIndex[m.rm]]);
  m.offset = static_cast<uint16_t>(ea + disp);
  // Addresses built on BP lie in the stack segment.
  const bool onStack = kBase[m.rm] == kBP;
  m.segment = DefaultSegment(onStack ? segs_[kSS] : segs_[kDS]);
  return m;
}

uint8_t Cpu8086::GetReg8(uint8_t index) const {
  // Numbers 0 to 3 are the low halves of AX, CX, DX, BX and 4 to 7 the high halves: 5 & 3 = 1
  // picks CX, and 5 >= 4 picks its high byte, CH.
  const uint16_t r = regs_[index & 3];
  return static_cast<uint8_t>(index < 4 ? r : r >> 8);
}
void Cpu8086::SetReg8(uint8_t index, uint8_t value) {
  uint16_t& r = regs_[index & 3];
  r = index < 4 ? static_cast<uint16_t>((r & 0xFF00) | value)
                : static_cast<uint16_t>((r & 0x00FF) | (value << 8));
}
uint8_t Cpu8086::GetRm8(const ModRm& m) const {
  return m.mod == 3 ? GetReg8(m.rm) : Read8(m.segment, m.offset);
}
void Cpu8086::SetRm8(const ModRm& m, uint8_t value) {
  if (m.mod == 3) {
    SetReg8(m.rm, value);
  } else {
    Write8(m.segment, m.offset, value);
  }
}
uint16_t Cpu8086::GetRm16(const ModRm& m) const {
  return m.mod == 3 ? regs_[m.rm] : Read16(m.segment, m.offset);
}
void Cpu8086::SetRm16(const ModRm& m, uint16_t value) {
  if (m.mod == 3) {
    regs_[m.rm] = value;
  } else {
    Write16(m.segment, m.offset, value);
  }
}
uint16_t Cpu8086::GetRm(const ModRm& m, bool word) const {
  return word ? GetRm16(m) : GetRm8(m);
}
void Cpu8086::SetRm(const ModRm& m, bool word, uint16_t value) {
  if (word) {
    SetRm16(m, value);
  } else {
    SetRm8(m, static_cast<uint8_t>(value));
  }
}

void Cpu8086::Push(uint16_t value) {
  // SP moves down before the write, so it points at the last word pushed; Pop reads first and then
  // moves up.
  regs_[kSP] = static_cast<uint16_t>(regs_[kSP] - 2);
  Write16(segs_[kSS], regs_[kSP], value);
}
uint16_t Cpu8086::Pop() {
  const uint16_t v = Read16(segs_[kSS], regs_[kSP]);
  regs_[kSP] = static_cast<uint16_t>(regs_[kSP] + 2);
  return v;
}

bool Cpu8086::Interrupt(uint8_t vector) {
  // The handler is called directly: no flags or return address go on the child's stack. An empty
  // handler counts as an unserved vector.
  if (handler_ && handler_(*this, vector)) return true;
  stop_ = Stop::kUnhandledInterrupt;
  return false;
}

Cpu8086::Stop Cpu8086::Run(InterruptHandler handler, uint64_t maxSteps) {
  handler_ = std::move(handler);
  // Registers, segments and flags are kept, so the caller must set up CS:IP and the stack
  // beforehand.
  ended_ = false;
  steps_ = 0;
  while (!ended_) {
    // The loop tests ended_ first, so a program that ends on its last permitted step reports
    // kEnded, not kStepLimit.
    if (steps_ >= maxSteps) return Stop::kStepLimit;
    ++steps_;
    if (!Step()) return stop_;
  }
  return Stop::kEnded;
}

// The six forms of the eight ALU operations: r/m with a register either way,
// byte or word, and the accumulator with an immediate.
bool Cpu8086::StepAlu(uint8_t op) {
  // Bits 3 to 5 pick the operation and the low three bits the form: 2Bh gives operation 5 (SUB)
  // and form 3, a word with the register as destination.
  const uint8_t alu = op >> 3;
  const bool word = (op & 1) != 0;
  switch (op & 7) {
    case 0:
    case 1:
    case 2:
    case 3: {
      const ModRm m = FetchModRm();
      const bool toReg = (op & 2) != 0;
      const uint16_t rmVal = GetRm(m, word);
      const uint16_t regVal = word ? regs_[m.reg] : GetReg8(m.reg);
      // The destination must be the left operand, because SUB, SBB and CMP depend on the order.
      const uint16_t a = toReg ? regVal : rmVal;
      const uint16_t b = toReg ? rmVal : regVal;
      const uint16_t r = Alu(alu, a, b, word);
      if (alu == 7) return true;  // CMP keeps its operands
      if (toReg) {
        if (word) {
          regs_[m.reg] = r;
        } else {
          SetReg8(m.reg, static_cast<uint8_t>(r));
        }
      } else {
        SetRm(m, word, r);
      }
      return true;
    }
    case 4: {
      const uint16_t r = Alu(alu, Lo(regs_[kAX]), Fetch8(), false);
      if (alu != 7) SetReg8(0, static_cast<uint8_t>(r));
      return true;
    }
    default: {
      const uint16_t r = Alu(alu, regs_[kAX], Fetch16(), true);
      if (alu != 7) regs_[kAX] = r;
      return true;
    }
  }
}

bool Cpu8086::Step() {
  segOverride_ = -1;
  repPrefix_ = 0;
  uint8_t op = Fetch8();
  // Prefixes; a run of them is bounded by the segment, as on the real part.
  for (int guard = 0; guard < 16; ++guard) {
    if (op == 0x26 || op == 0x2E || op == 0x36 || op == 0x3E) {
      // Bits 3 and 4 of the prefix are the SegReg number: 2Eh >> 3 = 5, and 5 & 3 = 1, which is
      // kCS.
      segOverride_ = (op >> 3) & 3;
    } else if (op == 0xF2 || op == 0xF3) {
      repPrefix_ = op;
    } else {
      break;
    }
    op = Fetch8();
  }

  // 00h-3Fh: the eight ALU operations in their six forms, and the segment pushes.
  if (op < 0x40 && (op & 7) < 6) return StepAlu(op);
  if (op < 0x20 && (op & 7) == 6) {
    Push(segs_[op >> 3]);
    return true;
  }
  // 0Fh would pop CS; it is left out here and ends in StepGroup as an unknown opcode.
  if (op < 0x20 && (op & 7) == 7 && op != 0x0F) {
    segs_[op >> 3] = Pop();
    return true;
  }
  if (op >= 0x40 && op <= 0x4F) {
    regs_[op & 7] = IncDec(regs_[op & 7], op >= 0x48, true);
    return true;
  }
  if (op >= 0x50 && op <= 0x57) {
    // PUSH SP stores the value SP has after the push, as the 8086 does.
    if ((op & 7) == kSP) {
      regs_[kSP] = static_cast<uint16_t>(regs_[kSP] - 2);
      Write16(segs_[kSS], regs_[kSP], regs_[kSP]);
    } else {
      Push(regs_[op & 7]);
    }
    return true;
  }
  if (op >= 0x58 && op <= 0x5F) {
    // For POP SP the popped value is stored last and replaces the incremented SP.
    regs_[op & 7] = Pop();
    return true;
  }
  if ((op >= 0x70 && op <= 0x7F)) {
    // The displacement is fetched even when the jump is not taken, and counts from the next
    // instruction.
    const uint16_t disp = SignExtend8(Fetch8());
    if (Condition(op & 0x0F)) ip_ = static_cast<uint16_t>(ip_ + disp);
    return true;
  }
  if (op >= 0x91 && op <= 0x97) {
    const uint16_t t = regs_[kAX];
    regs_[kAX] = regs_[op & 7];
    regs_[op & 7] = t;
    return true;
  }
  if (op >= 0xB0 && op <= 0xB7) {
    SetReg8(op & 7, Fetch8());
    return true;
  }
  if (op >= 0xB8 && op <= 0xBF) {
    regs_[op & 7] = Fetch16();
    return true;
  }
  if ((op >= 0xA4 && op <= 0xA7) || (op >= 0xAA && op <= 0xAF)) return StepString(op);
  return StepGroup(op);
}

}  // namespace machine
