// Arithmetic, logic, shifts, multiplication and division with the flags the
// 8086 leaves, the jump conditions, and the string instructions.
#include <bit>

#include "machine/cpu/cpu8086.h"

namespace machine {

void Cpu8086::SetSzp(uint16_t result, bool word) {
  const uint16_t mask = word ? 0xFFFF : 0xFF;
  const uint16_t sign = word ? 0x8000 : 0x80;
  SetFlag(kZF, (result & mask) == 0);
  SetFlag(kSF, (result & sign) != 0);
  // Parity covers the low byte even for words: 0300h has a zero low byte, so PF is set while ZF is
  // clear.
  SetFlag(kPF, std::popcount(static_cast<unsigned>(result & 0xFF)) % 2 == 0);
}

void Cpu8086::SetLogicFlags(uint16_t result, bool word) {
  SetSzp(result, word);
  SetFlag(kCF, false);
  SetFlag(kOF, false);
  SetFlag(kAF, false);
}

// The operation numbers are those of the opcode bits: 0 ADD, 1 OR, 2 ADC, 3 SBB, 4 AND, 5 SUB, 6
// XOR, 7 CMP. CMP returns the difference like SUB, and the caller must drop it.
uint16_t Cpu8086::Alu(uint8_t op, uint16_t a, uint16_t b, bool word) {
  const uint32_t mask = word ? 0xFFFF : 0xFF;
  const uint32_t sign = word ? 0x8000 : 0x80;
  // The carry and borrow tests below compare whole values, so bits above the operand size have to
  // be gone first.
  a = static_cast<uint16_t>(a & mask);
  b = static_cast<uint16_t>(b & mask);
  uint32_t r = 0;
  switch (op & 7) {
    case 1:
      r = a | b;
      SetLogicFlags(static_cast<uint16_t>(r), word);
      return static_cast<uint16_t>(r);
    case 4:
      r = a & b;
      SetLogicFlags(static_cast<uint16_t>(r), word);
      return static_cast<uint16_t>(r);
    case 6:
      r = a ^ b;
      SetLogicFlags(static_cast<uint16_t>(r), word);
      return static_cast<uint16_t>(r);
    case 0:
    case 2: {  // ADD, ADC
      const uint32_t carryIn = (op == 2 && GetFlag(kCF)) ? 1 : 0;
      r = a + b + carryIn;
      // The sum is still unmasked here: F0h + 20h = 110h exceeds FFh, so CF is set and 10h is
      // returned.
      SetFlag(kCF, r > mask);
      // Overflow means both operands have a sign the result lacks: 7Fh + 01h = 80h sets OF.
      SetFlag(kOF, ((r ^ a) & (r ^ b) & sign) != 0);
      break;
    }
    default: {  // SBB, SUB, CMP
      const uint32_t borrowIn = (op == 3 && GetFlag(kCF)) ? 1 : 0;
      r = a - b - borrowIn;
      // Adding the borrow to b catches equal operands: 05h - 05h with a borrow of 1 compares 6 > 5
      // and sets CF.
      SetFlag(kCF, b + borrowIn > a);
      SetFlag(kOF, ((a ^ b) & (a ^ r) & sign) != 0);
      break;
    }
  }
  // Bit 4 of a ^ b ^ r is the carry or borrow into that bit: for 0Fh + 01h = 10h the result is
  // 1Eh, so AF is set.
  SetFlag(kAF, ((a ^ b ^ r) & 0x10) != 0);
  SetSzp(static_cast<uint16_t>(r & mask), word);
  return static_cast<uint16_t>(r & mask);
}

uint16_t Cpu8086::IncDec(uint16_t value, bool decrement, bool word) {
  // INC and DEC leave the carry flag as it was.
  const bool carry = GetFlag(kCF);
  const uint16_t r = Alu(decrement ? 5 : 0, value, 1, word);
  SetFlag(kCF, carry);
  return r;
}

// Works one bit at a time, so CF ends up as the last bit moved out. The count is not reduced, as
// on the 8086: a CL of 40 makes 40 passes.
uint16_t Cpu8086::Shift(uint8_t op, uint16_t value, uint8_t count, bool word) {
  const uint32_t mask = word ? 0xFFFF : 0xFF;
  const uint32_t sign = word ? 0x8000 : 0x80;
  uint32_t v = value & mask;
  // A zero count must leave the flags untouched, OF and CF included.
  if (count == 0) return static_cast<uint16_t>(v);
  for (uint8_t i = 0; i < count; ++i) {
    // RCL and RCR shift this old carry in, so the flag has to be stored after each pass; the other
    // kinds overwrite it.
    bool cf = GetFlag(kCF);
    switch (op & 7) {
      case 0:  // ROL
        cf = (v & sign) != 0;
        v = ((v << 1) | (cf ? 1 : 0)) & mask;
        break;
      case 1:  // ROR
        cf = (v & 1) != 0;
        v = (v >> 1) | (cf ? sign : 0);
        break;
      case 2: {  // RCL
        const bool out = (v & sign) != 0;
        v = ((v << 1) | (cf ? 1 : 0)) & mask;
        cf = out;
        break;
      }
      case 3: {  // RCR
        const bool out = (v & 1) != 0;
        v = (v >> 1) | (cf ? sign : 0);
        cf = out;
        break;
      }
      case 4:
      case 6:  // SHL (and its undocumented twin)
        cf = (v & sign) != 0;
        v = (v << 1) & mask;
        break;
      case 5:  // SHR
        cf = (v & 1) != 0;
        v >>= 1;
        break;
      default:  // SAR
        cf = (v & 1) != 0;
        // The sign bit is put back after the shift: 82h becomes 41h | 80h = C1h, which is -126
        // halved to -63.
        v = (v >> 1) | (v & sign);
        break;
    }
    SetFlag(kCF, cf);
  }
  const uint8_t kind = op & 7;
  // Rotates change only CF and OF; the shifts also set sign, zero and parity.
  if (kind >= 4) SetSzp(static_cast<uint16_t>(v), word);
  // OF is defined for single-bit shifts; the value for longer ones follows the last step.
  const bool msb = (v & sign) != 0;
  if (kind == 0 || kind == 2 || kind == 4 || kind == 6) SetFlag(kOF, msb != GetFlag(kCF));
  // After a right rotate OF compares the two top bits: ROR of 01h gives 80h, whose bits 7 and 6
  // differ, so OF is set.
  if (kind == 1 || kind == 3) SetFlag(kOF, msb != ((v & (sign >> 1)) != 0));
  if (kind == 5) SetFlag(kOF, (value & sign) != 0 && count == 1);
  if (kind == 7) SetFlag(kOF, false);
  return static_cast<uint16_t>(v);
}

// Expects op 4 to 7: MUL, IMUL, DIV, IDIV. Words use DX:AX and bytes AX. A division that cannot be
// done breaks out to the fault at the end before AX or DX is written.
bool Cpu8086::MulDiv(uint8_t op, const ModRm& m, bool word) {
  if (word) {
    const uint16_t src = GetRm16(m);
    const uint32_t dividend = (uint32_t{regs_[kDX]} << 16) | regs_[kAX];
    switch (op) {
      case 4: {
        const uint32_t r = uint32_t{regs_[kAX]} * src;
        regs_[kAX] = static_cast<uint16_t>(r);
        regs_[kDX] = static_cast<uint16_t>(r >> 16);
        SetFlag(kCF, regs_[kDX] != 0);
        SetFlag(kOF, regs_[kDX] != 0);
        return true;
      }
      case 5: {
        const int32_t r = int32_t{static_cast<int16_t>(regs_[kAX])} * static_cast<int16_t>(src);
        regs_[kAX] = static_cast<uint16_t>(r);
        regs_[kDX] = static_cast<uint16_t>(static_cast<uint32_t>(r) >> 16);
        // CF and OF tell whether the high half holds more than the sign: FFFFh times 1 is -1,
        // which fits in AX, so both are cleared although DX is FFFFh.
        const bool wide = r != static_cast<int16_t>(r);
        SetFlag(kCF, wide);
        SetFlag(kOF, wide);
        return true;
      }
      case 6: {
        // The zero test must come first to protect the division. The quotient must fit AX:
        // 00020000h / 2 = 10000h faults.
        if (src == 0 || dividend / src > 0xFFFF) break;
        regs_[kAX] = static_cast<uint16_t>(dividend / src);
        regs_[kDX] = static_cast<uint16_t>(dividend % src);
        return true;
      }
      default: {
        const int32_t n = static_cast<int32_t>(dividend);
        const int32_t d = static_cast<int16_t>(src);
        // INT32_MIN / -1 does not fit in int32_t and is undefined in C++, so it is caught before
        // dividing.
        if (d == 0 || (n == INT32_MIN && d == -1)) break;
        const int32_t q = n / d;
        if (q > 32767 || q < -32768) break;
        regs_[kAX] = static_cast<uint16_t>(q);
        // C++ division truncates toward zero as IDIV does, so the remainder takes the dividend's
        // sign: -7 / 2 gives -3 and -1.
        regs_[kDX] = static_cast<uint16_t>(n % d);
        return true;
      }
    }
  } else {
    const uint8_t src = GetRm8(m);
    const uint16_t ax = regs_[kAX];
    switch (op) {
      case 4: {
        regs_[kAX] = static_cast<uint16_t>(al() * src);
        const bool wide = (regs_[kAX] >> 8) != 0;
        SetFlag(kCF, wide);
        SetFlag(kOF, wide);
        return true;
      }
      case 5: {
        const int16_t r =
            static_cast<int16_t>(static_cast<int8_t>(al()) * static_cast<int8_t>(src));
        regs_[kAX] = static_cast<uint16_t>(r);
        const bool wide = r != static_cast<int8_t>(r);
        SetFlag(kCF, wide);
        SetFlag(kOF, wide);
        return true;
      }
      case 6: {
        if (src == 0 || ax / src > 0xFF) break;
        // Remainder goes to AH and quotient to AL: 0107h / 10h is 10h remainder 7, so AX becomes
        // 0710h.
        regs_[kAX] = static_cast<uint16_t>(((ax % src) << 8) | (ax / src));
        return true;
      }
      default: {
        const int d = static_cast<int8_t>(src);
        const int n = static_cast<int16_t>(ax);
        if (d == 0) break;
        const int q = n / d;
        if (q > 127 || q < -128) break;
        // The casts to uint8_t keep the sign bits of a negative quotient out of AH.
        regs_[kAX] =
            static_cast<uint16_t>(((static_cast<uint8_t>(n % d)) << 8) | static_cast<uint8_t>(q));
        return true;
      }
    }
  }
  // A division fault raises INT 0; no child program here installs a handler.
  stop_ = Stop::kDivideError;
  return false;
}

bool Cpu8086::Condition(uint8_t code) const {
  const bool cf = GetFlag(kCF), zf = GetFlag(kZF), sf = GetFlag(kSF), of = GetFlag(kOF),
             pf = GetFlag(kPF);
  bool r = false;
  // Conditions come in pairs, and the low bit negates: 75h has code 5, pair 2 is ZF, and the odd
  // code makes it "not zero".
  switch (code >> 1) {
    case 0:
      r = of;
      break;
    case 1:
      r = cf;
      break;
    case 2:
      r = zf;
      break;
    case 3:
      r = cf || zf;
      break;
    case 4:
      r = sf;
      break;
    case 5:
      r = pf;
      break;
    case 6:
      // Signed less-than: comparing 80h with 01h leaves 7Fh, so SF is clear but OF is set, and
      // -128 counts as less than 1.
      r = sf != of;
      break;
    default:
      r = zf || sf != of;
      break;
  }
  return (code & 1) ? !r : r;
}

bool Cpu8086::StepString(uint8_t op) {
  const bool word = (op & 1) != 0;
  const uint16_t delta = static_cast<uint16_t>(GetFlag(kDF) ? (word ? -2 : -1) : (word ? 2 : 1));
  // A segment prefix affects only the SI side; the DI side stays in ES.
  const uint16_t source = DefaultSegment(segs_[kDS]);
  const uint8_t kind = op & 0xFE;  // A4 MOVS, A6 CMPS, AA STOS, AC LODS, AE SCAS
  const bool compares = kind == 0xA6 || kind == 0xAE;
  auto once = [&] {
    switch (kind) {
      case 0xA4:
        if (word) {
          Write16(segs_[kES], regs_[kDI], Read16(source, regs_[kSI]));
        } else {
          Write8(segs_[kES], regs_[kDI], Read8(source, regs_[kSI]));
        }
        regs_[kSI] = static_cast<uint16_t>(regs_[kSI] + delta);
        regs_[kDI] = static_cast<uint16_t>(regs_[kDI] + delta);
        break;
      case 0xA6: {
        const uint16_t a = word ? Read16(source, regs_[kSI]) : Read8(source, regs_[kSI]);
        const uint16_t b = word ? Read16(segs_[kES], regs_[kDI]) : Read8(segs_[kES], regs_[kDI]);
        // The source is the left operand, so the flags describe DS:SI minus ES:DI.
        Alu(7, a, b, word);
        regs_[kSI] = static_cast<uint16_t>(regs_[kSI] + delta);
        regs_[kDI] = static_cast<uint16_t>(regs_[kDI] + delta);
        break;
      }
      case 0xAA:
        if (word) {
          Write16(segs_[kES], regs_[kDI], regs_[kAX]);
        } else {
          Write8(segs_[kES], regs_[kDI], al());
        }
        regs_[kDI] = static_cast<uint16_t>(regs_[kDI] + delta);
        break;
      case 0xAC:
        if (word) {
          regs_[kAX] = Read16(source, regs_[kSI]);
        } else {
          SetReg8(0, Read8(source, regs_[kSI]));
        }
        regs_[kSI] = static_cast<uint16_t>(regs_[kSI] + delta);
        break;
      default: {
        const uint16_t b = word ? Read16(segs_[kES], regs_[kDI]) : Read8(segs_[kES], regs_[kDI]);
        Alu(7, word ? regs_[kAX] : al(), b, word);
        regs_[kDI] = static_cast<uint16_t>(regs_[kDI] + delta);
        break;
      }
    }
  };
  // Without a repeat prefix CX is neither tested nor changed.
  if (repPrefix_ == 0) {
    once();
    return true;
  }
  // Each repetition counts against the step limit, so a REP over a whole
  // segment cannot stall the run beyond it.
  while (regs_[kCX] != 0) {
    once();
    regs_[kCX] = static_cast<uint16_t>(regs_[kCX] - 1);
    // Step has already been counted once by Run, so a REP with CX 3 adds up to 4 steps.
    ++steps_;
    // F3h goes on while ZF is set and F2h while it is clear. CX and the pointers have already
    // moved past the element that stopped the loop. MOVS, STOS and LODS ignore ZF.
    if (compares && (repPrefix_ == 0xF3) != GetFlag(kZF)) break;
  }
  return true;
}

}  // namespace machine
