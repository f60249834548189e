// The opcodes outside the regular blocks: the immediate, shift, unary and
// indirect groups, moves, stack and flag instructions, control transfers.
// StepGroup hands each range of opcodes to the function for its group.
#include "machine/cpu/cpu8086.h"

namespace machine {

namespace {
// Lets a byte displacement go backwards in 16-bit arithmetic: FEh becomes FFFEh, and adding it
// subtracts 2.
constexpr uint16_t SignExtend8(uint8_t v) {
  return static_cast<uint16_t>(static_cast<int8_t>(v));
}
}  // namespace

bool Cpu8086::StepGroup(uint8_t op) {
  if (op >= 0x80 && op <= 0x83) return StepImmediateGroup(op);
  if (op >= 0x84 && op <= 0x8F) return StepMoves(op);
  if (op >= 0x90 && op <= 0xA9) return StepAccumulator(op);
  if (op >= 0xC2 && op <= 0xCF) return StepReturnsAndInterrupts(op);
  if (op >= 0xD0 && op <= 0xD3) return StepShiftGroup(op);
  if (op >= 0xE0 && op <= 0xEB) return StepJumps(op);
  // F6h, F7h, FEh and FFh must be picked out before the open range from F4h, whose default case
  // would treat them as direction flag instructions.
  if (op == 0xF6 || op == 0xF7) return StepUnaryGroup(op);
  if (op == 0xFE) return StepIncDecByte();
  if (op == 0xFF) return StepIndirectGroup();
  if (op >= 0xF4) return StepFlagsAndHalt(op);
  return UnknownOpcode();
}

bool Cpu8086::UnknownOpcode() {
  // Returns false so that callers can return it directly. ip_ is left past the bytes already
  // fetched.
  stop_ = Stop::kUnknownOpcode;
  return false;
}

bool Cpu8086::StepImmediateGroup(uint8_t op) {  // ALU r/m, immediate
  const bool word = (op & 1) != 0;
  const ModRm m = FetchModRm();
  // The immediate follows any displacement, so FetchModRm has to run first. 83h widens a signed
  // byte, so FFh becomes FFFFh, or -1; 82h behaves like 80h.
  const uint16_t imm = op == 0x81 ? Fetch16() : (op == 0x83 ? SignExtend8(Fetch8()) : Fetch8());
  // In this group the reg field holds the ALU operation number, not a register.
  const uint16_t r = Alu(m.reg, GetRm(m, word), imm, word);
  if (m.reg != 7) SetRm(m, word, r);
  return true;
}

bool Cpu8086::StepMoves(uint8_t op) {
  const ModRm m = FetchModRm();
  switch (op) {
    case 0x84:
    case 0x85: {  // TEST r/m, reg
      const bool word = op == 0x85;
      const uint16_t a = GetRm(m, word);
      const uint16_t b = word ? regs_[m.reg] : GetReg8(m.reg);
      SetLogicFlags(static_cast<uint16_t>(a & b), word);
      return true;
    }
    case 0x86: {
      // The old value is saved before the write, since the two operands may share storage.
      const uint8_t t = GetRm8(m);
      SetRm8(m, GetReg8(m.reg));
      SetReg8(m.reg, t);
      return true;
    }
    case 0x87: {
      const uint16_t t = GetRm16(m);
      SetRm16(m, regs_[m.reg]);
      regs_[m.reg] = t;
      return true;
    }
    case 0x88:
      SetRm8(m, GetReg8(m.reg));
      return true;
    case 0x89:
      SetRm16(m, regs_[m.reg]);
      return true;
    case 0x8A:
      SetReg8(m.reg, GetRm8(m));
      return true;
    case 0x8B:
      regs_[m.reg] = GetRm16(m);
      return true;
    case 0x8C:
      // The reg field has three bits but there are four segment registers, hence the mask.
      SetRm16(m, segs_[m.reg & 3]);
      return true;
    case 0x8D:
      // LEA needs an address, which a register operand lacks. It stores only the offset and reads
      // no memory.
      if (m.mod == 3) return UnknownOpcode();
      regs_[m.reg] = m.offset;
      return true;
    case 0x8E:
      segs_[m.reg & 3] = GetRm16(m);
      return true;
    default:  // 8Fh
      // The address was computed before the pop. With SP itself as the operand, the popped value
      // replaces the incremented one.
      SetRm16(m, Pop());
      return true;
  }
}

bool Cpu8086::StepAccumulator(uint8_t op) {
  switch (op) {
    case 0x90:
      return true;
    case 0x98:
      regs_[kAX] = SignExtend8(al());
      return true;
    case 0x99:
      // Copies AX's sign through DX, giving the 32-bit dividend a word IDIV expects: AX 8000h
      // gives DX FFFFh.
      regs_[kDX] = (regs_[kAX] & 0x8000) ? 0xFFFF : 0;
      return true;
    case 0x9A: {  // CALL far immediate
      const uint16_t offset = Fetch16();
      const uint16_t segment = Fetch16();
      // Both immediates are fetched by now, so ip_ is the return address. CS goes first because a
      // far return pops IP first.
      Push(segs_[kCS]);
      Push(ip_);
      segs_[kCS] = segment;
      ip_ = offset;
      return true;
    }
    case 0x9C:
      Push(flags_);
      return true;
    case 0x9D:
      // 0FD5h keeps the nine defined flags; F002h sets bit 1 and bits 12 to 15, which read as ones
      // on the 8086.
      flags_ = static_cast<uint16_t>((Pop() & 0x0FD5) | 0xF002);
      return true;
    case 0x9E:
      // Only SF, ZF, AF, PF and CF come from AH; the high byte, with OF, DF and IF, is kept.
      flags_ = static_cast<uint16_t>((flags_ & 0xFF00) | (ah() & 0xD5) | 0x02);
      return true;
    case 0x9F:
      regs_[kAX] = static_cast<uint16_t>((regs_[kAX] & 0x00FF) | ((flags_ & 0xFF) << 8));
      return true;
    case 0xA0:
    case 0xA1:
    case 0xA2:
    case 0xA3: {  // MOV accumulator <-> memory at an immediate offset
      const uint16_t offset = Fetch16();
      // There is no ModRM byte here, so the segment prefix has to be applied by hand.
      const uint16_t segment = DefaultSegment(segs_[kDS]);
      if (op == 0xA0) SetReg8(0, Read8(segment, offset));
      if (op == 0xA1) regs_[kAX] = Read16(segment, offset);
      if (op == 0xA2) Write8(segment, offset, al());
      if (op == 0xA3) Write16(segment, offset, regs_[kAX]);
      return true;
    }
    case 0xA8:
      SetLogicFlags(static_cast<uint16_t>(al() & Fetch8()), false);
      return true;
    case 0xA9:
      SetLogicFlags(static_cast<uint16_t>(regs_[kAX] & Fetch16()), true);
      return true;
    default:
      return UnknownOpcode();
  }
}

bool Cpu8086::StepReturnsAndInterrupts(uint8_t op) {
  switch (op) {
    case 0xC2:
    case 0xC3: {
      // The operand must be read before ip_ is replaced, or it would come from the return target.
      const uint16_t release = op == 0xC2 ? Fetch16() : 0;
      ip_ = Pop();
      // The released bytes are arguments above the return address: RET 4 with SP 0100h ends at
      // 0106h.
      regs_[kSP] = static_cast<uint16_t>(regs_[kSP] + release);
      return true;
    }
    case 0xC4:
    case 0xC5: {  // LES, LDS
      const ModRm m = FetchModRm();
      if (m.mod == 3) return UnknownOpcode();
      // The address is already fixed in m, so loading BX or DS here cannot disturb the second
      // read.
      regs_[m.reg] = Read16(m.segment, m.offset);
      segs_[op == 0xC4 ? kES : kDS] = Read16(m.segment, static_cast<uint16_t>(m.offset + 2));
      return true;
    }
    case 0xC6: {
      const ModRm m = FetchModRm();
      SetRm8(m, Fetch8());
      return true;
    }
    case 0xC7: {
      const ModRm m = FetchModRm();
      SetRm16(m, Fetch16());
      return true;
    }
    case 0xCA:
    case 0xCB: {
      const uint16_t release = op == 0xCA ? Fetch16() : 0;
      ip_ = Pop();
      segs_[kCS] = Pop();
      regs_[kSP] = static_cast<uint16_t>(regs_[kSP] + release);
      return true;
    }
    case 0xCC:
      return Interrupt(3);
    case 0xCD:
      // ip_ is past the vector byte, so execution goes on after the INT once the handler has
      // served it.
      return Interrupt(Fetch8());
    case 0xCE:
      return GetFlag(kOF) ? Interrupt(4) : true;
    case 0xCF:
      ip_ = Pop();
      segs_[kCS] = Pop();
      flags_ = static_cast<uint16_t>((Pop() & 0x0FD5) | 0xF002);
      return true;
    default:
      return UnknownOpcode();
  }
}

bool Cpu8086::StepShiftGroup(uint8_t op) {
  const bool word = (op & 1) != 0;
  const ModRm m = FetchModRm();
  // The cast takes CL alone, so CH has no influence on the count.
  const uint8_t count = op >= 0xD2 ? static_cast<uint8_t>(regs_[kCX]) : 1;
  const uint16_t r = Shift(m.reg, GetRm(m, word), count, word);
  SetRm(m, word, r);
  return true;
}

bool Cpu8086::StepJumps(uint8_t op) {
  switch (op) {
    case 0xE0:
    case 0xE1:
    case 0xE2: {  // LOOPNE, LOOPE, LOOP
      const uint16_t disp = SignExtend8(Fetch8());
      // CX is decremented before the test, without touching flags: entering LOOP with CX 0 gives
      // FFFFh and jumps. JCXZ below lets a program skip that case.
      regs_[kCX] = static_cast<uint16_t>(regs_[kCX] - 1);
      bool jump = regs_[kCX] != 0;
      if (op == 0xE0) jump = jump && !GetFlag(kZF);
      if (op == 0xE1) jump = jump && GetFlag(kZF);
      if (jump) ip_ = static_cast<uint16_t>(ip_ + disp);
      return true;
    }
    case 0xE3: {
      const uint16_t disp = SignExtend8(Fetch8());
      if (regs_[kCX] == 0) ip_ = static_cast<uint16_t>(ip_ + disp);
      return true;
    }
    case 0xE8: {
      const uint16_t disp = Fetch16();
      // The displacement has been fetched, so the pushed ip_ is the instruction after the call.
      Push(ip_);
      ip_ = static_cast<uint16_t>(ip_ + disp);
      return true;
    }
    case 0xE9: {
      const uint16_t disp = Fetch16();
      ip_ = static_cast<uint16_t>(ip_ + disp);
      return true;
    }
    case 0xEA: {
      const uint16_t offset = Fetch16();
      // This fetch still reads through the old CS, and ip_ may change only after it.
      segs_[kCS] = Fetch16();
      ip_ = offset;
      return true;
    }
    case 0xEB: {
      const uint16_t disp = SignExtend8(Fetch8());
      ip_ = static_cast<uint16_t>(ip_ + disp);
      return true;
    }
    default:
      return UnknownOpcode();
  }
}

bool Cpu8086::StepUnaryGroup(uint8_t op) {
  const bool word = op == 0xF7;
  const ModRm m = FetchModRm();
  const uint16_t v = GetRm(m, word);
  switch (m.reg) {
    case 0:
    case 1:
      // Only the TEST forms carry an immediate, so it is fetched here and not for the whole group.
      SetLogicFlags(static_cast<uint16_t>(v & (word ? Fetch16() : Fetch8())), word);
      return true;
    case 2:
    case 3: {
      // NOT leaves the flags alone. NEG is 0 - v, so CF is set unless v is 0, and 8000h stays
      // 8000h with OF set.
      const uint16_t r = m.reg == 2 ? static_cast<uint16_t>(~v) : Alu(5, 0, v, word);
      SetRm(m, word, r);
      return true;
    }
    default:
      return MulDiv(m.reg, m, word);
  }
}

bool Cpu8086::StepIncDecByte() {
  const ModRm m = FetchModRm();
  if (m.reg > 1) return UnknownOpcode();
  SetRm8(m, static_cast<uint8_t>(IncDec(GetRm8(m), m.reg == 1, false)));
  return true;
}

bool Cpu8086::StepIndirectGroup() {
  const ModRm m = FetchModRm();
  switch (m.reg) {
    case 0:
    case 1:
      SetRm16(m, IncDec(GetRm16(m), m.reg == 1, true));
      return true;
    case 2: {
      // The target is read before the push, which could overwrite it: with SP 0100h, a target
      // stored at SS:00FEh lies exactly where the return address goes.
      const uint16_t target = GetRm16(m);
      Push(ip_);
      ip_ = target;
      return true;
    }
    case 3:
    case 5: {
      // A far target is a four-byte pointer, offset first, and a register cannot hold it.
      if (m.mod == 3) return UnknownOpcode();
      const uint16_t offset = Read16(m.segment, m.offset);
      const uint16_t segment = Read16(m.segment, static_cast<uint16_t>(m.offset + 2));
      if (m.reg == 3) {
        Push(segs_[kCS]);
        Push(ip_);
      }
      segs_[kCS] = segment;
      ip_ = offset;
      return true;
    }
    case 4:
      ip_ = GetRm16(m);
      return true;
    case 6:
      Push(GetRm16(m));
      return true;
    default:
      return UnknownOpcode();
  }
}

bool Cpu8086::StepFlagsAndHalt(uint8_t op) {
  switch (op) {
    case 0xF4:
      stop_ = Stop::kHalted;
      return false;
    case 0xF5:
      SetFlag(kCF, !GetFlag(kCF));
      return true;
    case 0xF8:
    case 0xF9:
      SetFlag(kCF, op == 0xF9);
      return true;
    case 0xFA:
    case 0xFB:
      SetFlag(kIF, op == 0xFB);
      return true;
    default:  // FCh, FDh
      // StepString reads this flag: set, SI and DI move down; clear, they move up.
      SetFlag(kDF, op == 0xFD);
      return true;
  }
}

}  // namespace machine
