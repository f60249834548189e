/*
 * Runs one case of the interpreter tests and compares the whole machine afterwards. The expected
 * registers and memory begin as copies of the start state, and only then take the case's out and
 * writes, so an unlisted change fails. The case's code gets an INT 20h appended, and the interrupt
 * callback ends the run there. Registers travel through plain arrays in the order of the register
 * enum, which the name and start tables must follow too.
 */
#include "tests/machine/cpu/cpu8086_cases.h"

#include <cctype>
#include <cstdio>
#include <iterator>

namespace machine::cpu_cases {

namespace {

constexpr const char* kNames[kRegCount] = {"AX", "CX", "DX", "BX", "SP", "BP", "SI",
                                           "DI", "ES", "CS", "SS", "DS", "IP", "FLAGS"};

// The start state: each register distinct, high and low bytes apart, so that
// a write to the wrong one shows.
constexpr uint16_t kStart[kRegCount] = {0xA00A, 0xC00C, 0xD00D, 0xB00B, 0xFFFE, 0xE00E, 0x5005,
                                        0x6006, kSeg,   kSeg,   kSeg,   kSeg,   kCode,  kFlags};

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X", v);
  return buf;
}

void Load(Cpu8086& cpu, const uint16_t (&regs)[kRegCount]) {
  for (int r = AX; r <= DI; ++r) cpu.reg(static_cast<Cpu8086::Reg16>(r)) = regs[r];
  cpu.seg(Cpu8086::kES) = regs[ES];
  cpu.seg(Cpu8086::kCS) = regs[CS];
  cpu.seg(Cpu8086::kSS) = regs[SS];
  cpu.seg(Cpu8086::kDS) = regs[DS];
  cpu.ip() = regs[IP];
  cpu.flags() = regs[FL];
}

void Save(Cpu8086& cpu, uint16_t (&regs)[kRegCount]) {
  for (int r = AX; r <= DI; ++r) regs[r] = cpu.reg(static_cast<Cpu8086::Reg16>(r));
  regs[ES] = cpu.seg(Cpu8086::kES);
  regs[CS] = cpu.seg(Cpu8086::kCS);
  regs[SS] = cpu.seg(Cpu8086::kSS);
  regs[DS] = cpu.seg(Cpu8086::kDS);
  regs[IP] = cpu.ip();
  regs[FL] = cpu.flags();
}

void Place(Memory& memory, const Bytes& b) {
  for (size_t i = 0; i < b.bytes.size(); ++i) {
    // The cast wraps the offset at 64 KB, keeping the bytes inside their segment.
    memory.Poke(b.segment, static_cast<uint16_t>(b.offset + i), b.bytes[i]);
  }
}

}  // namespace

void RunCase(const Case& c) {
  SCOPED_TRACE(c.name);
  Memory memory;
  std::vector<uint8_t> code = c.code;
  // CDh 20h is INT 20h, the normal way out of a case.
  code.push_back(0xCD);
  code.push_back(0x20);
  Place(memory, Bytes{kSeg, kCode, code});
  for (const Bytes& b : c.memory) Place(memory, b);

  uint16_t before[kRegCount];
  std::copy(std::begin(kStart), std::end(kStart), before);
  for (const Value& v : c.in) before[v.reg] = v.value;
  uint16_t expected[kRegCount];
  std::copy(std::begin(before), std::end(before), expected);
  // IP rests just behind the appended INT 20h; a case that jumps elsewhere gives its own value in
  // out.
  expected[IP] = static_cast<uint16_t>(kCode + code.size());
  for (const Value& v : c.out) expected[v.reg] = v.value;

  // Copied before the run, since cpu works on memory itself.
  Memory expectedMemory = memory;
  for (const Bytes& b : c.writes) Place(expectedMemory, b);

  Cpu8086 cpu(memory);
  Load(cpu, before);
  std::vector<uint8_t> served;
  const Cpu8086::Stop stop = cpu.Run(
      [&served](Cpu8086& self, uint8_t vector) {
        if (vector == 0x20) {
          self.End();
          return true;
        }
        // Only vectors 3 and 4 are recorded and handled; for others the callback returns false.
        if (vector != 3 && vector != 4) return false;
        served.push_back(vector);
        return true;
      },
      10000);
  EXPECT_EQ(stop, c.stop);
  EXPECT_EQ(served, c.served);

  uint16_t after[kRegCount];
  Save(cpu, after);
  for (int r = AX; r < kRegCount; ++r) {
    // IP is compared only when the case expects a normal end.
    if (r == IP && c.stop != Cpu8086::Stop::kEnded) continue;
    // Undefined flags are masked out of both sides.
    const uint16_t mask = r == FL ? static_cast<uint16_t>(~c.undefinedFlags) : 0xFFFF;
    EXPECT_EQ(after[r] & mask, expected[r] & mask)
        << kNames[r] << " is " << Hex(after[r]) << ", expected " << Hex(expected[r]);
  }
  int shown = 0;
  // Stops after eight differences so that a runaway write does not flood the log.
  for (uint32_t at = 0; at < Memory::kSize && shown < 8; ++at) {
    if (memory.ReadByte(at) == expectedMemory.ReadByte(at)) continue;
    ADD_FAILURE() << "memory " << Hex(at) << " is " << Hex(memory.ReadByte(at)) << ", expected "
                  << Hex(expectedMemory.ReadByte(at));
    ++shown;
  }
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string n = info.param.name;
  for (char& ch : n) {
    // Test names may hold only letters, digits and underscores.
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return n;
}

}  // namespace machine::cpu_cases
