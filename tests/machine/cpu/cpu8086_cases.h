#pragma once
// Test support for the 8086 interpreter: one instruction sequence run from a
// known state, and the whole state compared afterwards. Every register, the
// flags and every byte of memory must end as the case says; what a case does
// not list must keep its value.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "machine/cpu/cpu8086.h"

namespace machine::cpu_cases {

enum Reg : uint8_t { AX, CX, DX, BX, SP, BP, SI, DI, ES, CS, SS, DS, IP, FL, kRegCount };

struct Value {
  Reg reg;
  uint16_t value;
};

struct Bytes {
  uint16_t segment;
  uint16_t offset;
  std::vector<uint8_t> bytes;
};

// Where the code runs; every segment register starts here.
constexpr uint16_t kSeg = 0x1000, kCode = 0x0100;
// Flags at the start: bit 1 (always set) and interrupts enabled.
constexpr uint16_t kFlags = 0x0202;
// The flag bits by their usual letters, and the start flags with some of them set.
constexpr uint16_t C = Cpu8086::kCF, P = Cpu8086::kPF, A = Cpu8086::kAF, Z = Cpu8086::kZF,
                   S = Cpu8086::kSF, I = Cpu8086::kIF, D = Cpu8086::kDF, O = Cpu8086::kOF;
constexpr uint16_t Flags(uint16_t bits) {
  return static_cast<uint16_t>(kFlags | bits);
}

struct Case {
  const char* name = "";
  std::vector<uint8_t> code{};    // INT 20h, which ends the run, is appended
  std::vector<Value> in{};        // registers before, over the start state
  std::vector<Bytes> memory{};    // memory before, besides the code
  std::vector<Value> out{};       // registers that change (IP: after the final INT 20h)
  std::vector<Bytes> writes{};    // memory that changes
  uint16_t undefinedFlags = 0;    // flag bits the 8086 leaves undefined here
  std::vector<uint8_t> served{};  // interrupt vectors served before the final 20h
  Cpu8086::Stop stop = Cpu8086::Stop::kEnded;  // on another stop IP is not compared
};

// A case shows as its name in test output.
inline void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Runs the case and reports every register, flag bit and byte that differs.
void RunCase(const Case& c);

// The case's name as a test name.
std::string CaseName(const testing::TestParamInfo<Case>& info);

}  // namespace machine::cpu_cases
