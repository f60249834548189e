#pragma once
// A small, bounded 8086 interpreter for the child programs the machine runs:
// the integer instructions that tiny DOS programs use, real-mode addressing
// over the machine's memory, and software interrupts handed to the caller.
// Anything it does not know (an opcode, an unhandled interrupt, a division
// fault, HLT) ends the run instead of guessing; so does the step limit.
#include <cstdint>
#include <functional>

#include "machine/core/memory.h"

namespace machine {

class Cpu8086 {
 public:
  enum Reg16 : uint8_t { kAX, kCX, kDX, kBX, kSP, kBP, kSI, kDI };
  enum SegReg : uint8_t { kES, kCS, kSS, kDS };
  // Flag bits as the 8086 keeps them.
  static constexpr uint16_t kCF = 0x0001, kPF = 0x0004, kAF = 0x0010, kZF = 0x0040, kSF = 0x0080,
                            kTF = 0x0100, kIF = 0x0200, kDF = 0x0400, kOF = 0x0800;

  enum class Stop : uint8_t {
    kEnded,          // an interrupt handler ended the program
    kUnknownOpcode,  // an instruction this interpreter does not carry
    kUnhandledInterrupt,
    kDivideError,
    kHalted,  // HLT: nothing would ever wake the processor
    kStepLimit,
  };

  // Called for INT n (and INT 3, INTO). The handler reads and writes the
  // registers; it calls End() to finish the program, or returns false when it
  // does not serve the vector.
  using InterruptHandler = std::function<bool(Cpu8086& cpu, uint8_t vector)>;

  explicit Cpu8086(Memory& memory) : memory_(memory) {}

  uint16_t& reg(Reg16 r) { return regs_[r]; }
  uint16_t& seg(SegReg s) { return segs_[s]; }
  uint16_t& ip() { return ip_; }
  uint16_t& flags() { return flags_; }
  uint8_t ah() const { return static_cast<uint8_t>(regs_[kAX] >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(regs_[kAX]); }
  bool GetFlag(uint16_t bit) const { return (flags_ & bit) != 0; }
  void SetFlag(uint16_t bit, bool on) {
    flags_ = static_cast<uint16_t>(on ? (flags_ | bit) : (flags_ & ~bit));
  }

  // Runs from CS:IP until the program stops, at most `maxSteps` instructions.
  Stop Run(InterruptHandler handler, uint64_t maxSteps);
  void End() { ended_ = true; }
  uint64_t Steps() const { return steps_; }

  // Memory access through segment and offset, wrapping within the segment.
  uint8_t Read8(uint16_t segment, uint16_t offset) const;
  uint16_t Read16(uint16_t segment, uint16_t offset) const;
  void Write8(uint16_t segment, uint16_t offset, uint8_t value);
  void Write16(uint16_t segment, uint16_t offset, uint16_t value);

 private:
  struct ModRm {
    uint8_t mod = 0, reg = 0, rm = 0;
    uint16_t segment = 0, offset = 0;  // the memory operand when mod != 3
  };

  // One instruction; false when it cannot be executed (the stop is set).
  bool Step();
  bool StepAlu(uint8_t opcode);    // 00h-3Fh but the segment pushes and pops
  bool StepGroup(uint8_t opcode);  // opcodes of the 80h-FFh groups and the rest
  // The groups StepGroup hands on to (cpu8086_groups.cpp), each by its opcodes.
  bool StepImmediateGroup(uint8_t opcode);        // 80h-83h
  bool StepMoves(uint8_t opcode);                 // 84h-8Fh
  bool StepAccumulator(uint8_t opcode);           // 90h, 98h-A3h, A8h, A9h
  bool StepReturnsAndInterrupts(uint8_t opcode);  // C2h-CFh
  bool StepShiftGroup(uint8_t opcode);            // D0h-D3h
  bool StepJumps(uint8_t opcode);                 // E0h-EBh
  bool StepUnaryGroup(uint8_t opcode);            // F6h, F7h
  bool StepIncDecByte();                          // FEh
  bool StepIndirectGroup();                       // FFh
  bool StepFlagsAndHalt(uint8_t opcode);          // F4h, F5h, F8h-FDh
  bool UnknownOpcode();                           // sets the stop; false
  bool StepString(uint8_t opcode);
  uint8_t Fetch8();
  uint16_t Fetch16();
  ModRm FetchModRm();
  uint16_t DefaultSegment(uint16_t segment) const;

  uint8_t GetReg8(uint8_t index) const;
  void SetReg8(uint8_t index, uint8_t value);
  uint8_t GetRm8(const ModRm& m) const;
  void SetRm8(const ModRm& m, uint8_t value);
  uint16_t GetRm16(const ModRm& m) const;
  void SetRm16(const ModRm& m, uint16_t value);
  // The byte or word operand, as `word` says (a byte in the low half).
  uint16_t GetRm(const ModRm& m, bool word) const;
  void SetRm(const ModRm& m, bool word, uint16_t value);
  void Push(uint16_t value);
  uint16_t Pop();

  // Arithmetic with the 8086's flags (cpu8086_alu.cpp). `word` selects 16 bits.
  uint16_t Alu(uint8_t op, uint16_t a, uint16_t b, bool word);
  uint16_t IncDec(uint16_t value, bool decrement, bool word);
  uint16_t Shift(uint8_t op, uint16_t value, uint8_t count, bool word);
  bool MulDiv(uint8_t op, const ModRm& m, bool word);  // F6/F7 groups 4 to 7
  void SetLogicFlags(uint16_t result, bool word);
  void SetSzp(uint16_t result, bool word);
  bool Condition(uint8_t code) const;  // Jcc condition 0 to 15

  bool Interrupt(uint8_t vector);

  Memory& memory_;
  uint16_t regs_[8] = {};
  uint16_t segs_[4] = {};
  uint16_t ip_ = 0;
  uint16_t flags_ = 0x0002 | kIF;
  // Prefix state of the instruction being executed.
  int segOverride_ = -1;
  uint8_t repPrefix_ = 0;  // 0, F2h or F3h

  InterruptHandler handler_;
  bool ended_ = false;
  Stop stop_ = Stop::kEnded;
  uint64_t steps_ = 0;
};

}  // namespace machine
