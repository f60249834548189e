#include "machine/cpu/child_services.h"

namespace machine {

namespace {
// A $-terminated string longer than this has lost its terminator; DOS would
// print on through memory, the child's output stops here.
constexpr uint32_t kMaxDollarString = 4096;
}  // namespace

void ChildServices::PutChar(uint8_t ch) {
  if (ch == '\n') {
    if (sink_) sink_(line_);
    line_.clear();
  } else if (ch != '\r') {
    line_.push_back(static_cast<char>(ch));
  }
}

void ChildServices::FlushOutput() {
  if (!line_.empty() && sink_) sink_(line_);
  line_.clear();
}

bool ChildServices::Serve(Cpu8086& cpu, uint8_t vector) {
  switch (vector) {
    case 0x20:  // terminate
      exitCode_ = 0;
      cpu.End();
      return true;
    case 0x19:
      // The bootstrap loader: a child that asks for a reboot ends here; the
      // machine never reboots under the program.
      exitCode_ = 0;
      cpu.End();
      return true;
    case 0x21:
      return ServeDos(cpu);
    default:
      return false;
  }
}

bool ChildServices::ServeDos(Cpu8086& cpu) {
  uint16_t& ax = cpu.reg(Cpu8086::kAX);
  const uint16_t dx = cpu.reg(Cpu8086::kDX);
  switch (cpu.ah()) {
    case 0x00:
      exitCode_ = 0;
      cpu.End();
      return true;
    case 0x02:
      PutChar(static_cast<uint8_t>(dx));
      ax = static_cast<uint16_t>((ax & 0xFF00) | (dx & 0xFF));
      return true;
    case 0x09: {
      const uint16_t ds = cpu.seg(Cpu8086::kDS);
      for (uint32_t i = 0; i < kMaxDollarString; ++i) {
        const uint8_t ch = cpu.Read8(ds, static_cast<uint16_t>(dx + i));
        if (ch == '$') break;
        PutChar(ch);
      }
      ax = static_cast<uint16_t>((ax & 0xFF00) | '$');
      return true;
    }
    case 0x30: {
      ax = static_cast<uint16_t>((version_.minor << 8) | version_.major);
      cpu.reg(Cpu8086::kBX) = 0;
      cpu.reg(Cpu8086::kCX) = 0;
      return true;
    }
    case 0x4C:
      exitCode_ = cpu.al();
      cpu.End();
      return true;
    case 0x4D:
      ax = 0;
      return true;
    default:
      // A service the child machine does not offer answers "invalid function".
      ax = dos_error::kInvalidFunction;
      cpu.SetFlag(Cpu8086::kCF, true);
      return true;
  }
}

}  // namespace machine
