#pragma once
// Software interrupts and I/O ports below DOS. Each emulated device registers
// its handlers when the machine is built; an interrupt or port nobody handles
// behaves as on a bare PC (registers unchanged, ports read FFh).
#include <array>
#include <cstdint>
#include <functional>
#include <map>

#include "machine/core/registers.h"

namespace machine {

class Interrupts {
 public:
  using Handler = std::function<void(Registers&)>;
  void Install(uint8_t vector, Handler handler) { handlers_[vector] = std::move(handler); }
  // The handler in force, so that a program can save a vector and put it back.
  Handler Get(uint8_t vector) const { return handlers_[vector]; }
  // INT n. Unhandled vectors return the registers unchanged.
  void Call(uint8_t vector, Registers& regs) {
    if (handlers_[vector]) handlers_[vector](regs);
  }

 private:
  std::array<Handler, 256> handlers_{};
};

class Ports {
 public:
  using Reader = std::function<uint8_t(uint16_t port)>;
  using Writer = std::function<void(uint16_t port, uint8_t value)>;
  using WordReader = std::function<uint16_t(uint16_t port)>;
  using WordWriter = std::function<void(uint16_t port, uint16_t value)>;

  void InstallRange(uint16_t first, uint16_t last, Reader reader, Writer writer,
                    WordReader wordReader = {}, WordWriter wordWriter = {});
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);
  uint16_t InW(uint16_t port);
  void OutW(uint16_t port, uint16_t value);

 private:
  struct Range {
    uint16_t last;
    Reader reader;
    Writer writer;
    WordReader wordReader;
    WordWriter wordWriter;
  };
  const Range* Find(uint16_t port) const;
  std::map<uint16_t, Range> ranges_;  // keyed by first port
};

}  // namespace machine
