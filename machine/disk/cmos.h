#pragma once
// The CMOS RAM behind ports 70h (index) and 71h (data): the real-time clock
// registers, the diskette types (10h) and the hard-disk types (12h, one nibble
// per disk, Fh meaning "see the extended type in 19h/1Ah").
#include <array>
#include <cstdint>
#include <functional>

#include "machine/core/clock.h"
#include "machine/core/interrupts.h"

namespace machine {

class Cmos {
 public:
  using ClockSource = std::function<void(CalendarDate& date, TimeOfDay& time)>;
  // `diskTypes`: register 12h; `disketteTypes`: register 10h.
  Cmos(uint8_t diskTypes, uint8_t disketteTypes, ClockSource clock);
  void Install(Ports& ports);
  uint8_t Read(uint8_t index);
  void Write(uint8_t index, uint8_t value);

  // Register 12h for hard disks 80h and 81h being attached.
  static uint8_t DiskTypesFor(bool first, bool second) {
    return static_cast<uint8_t>((first ? 0xF0 : 0) | (second ? 0x0F : 0));
  }

 private:
  std::array<uint8_t, 128> ram_{};
  uint8_t index_ = 0;
  ClockSource clock_;
};

}  // namespace machine
