/*
 * Emulates the CMOS chip as 128 bytes of RAM with the clock registers laid over it. A write to
 * port 70h latches an index, and the next access to port 71h goes to Read() or Write() with it.
 * Time and date are fetched from the clock source at each read and never stored.
 */
#include "machine/disk/cmos.h"

namespace machine {

namespace {

// Packs the last two decimal digits, one per nibble: 59 becomes 59h. Hundreds are dropped.
uint8_t Bcd(unsigned v) {
  return static_cast<uint8_t>(((v / 10) % 10) << 4 | (v % 10));
}

}  // namespace

Cmos::Cmos(uint8_t diskTypes, uint8_t disketteTypes, ClockSource clock) : clock_(std::move(clock)) {
  ram_[0x0A] = 0x26;  // divider and rate as the BIOS sets them
  ram_[0x0B] = 0x02;  // 24-hour, BCD
  ram_[0x0D] = 0x80;  // battery good
  ram_[0x10] = disketteTypes;
  ram_[0x12] = diskTypes;
  // Equipment byte: types 40h give 07h for one drive, 44h give 47h because bit 6 adds the second.
  ram_[0x14] =
      static_cast<uint8_t>(0x06 | (disketteTypes ? 0x01 : 0) | ((disketteTypes & 0x0F) ? 0x40 : 0));
  ram_[0x15] = 0x80;  // 640 KB base memory
  ram_[0x16] = 0x02;
  if ((diskTypes & 0xF0) == 0xF0) ram_[0x19] = 47;  // user-defined type
  if ((diskTypes & 0x0F) == 0x0F) ram_[0x1A] = 47;
}

void Cmos::Install(Ports& ports) {
  ports.InstallRange(
      0x70, 0x71, [this](uint16_t port) { return port == 0x71 ? Read(index_) : uint8_t{0xFF}; },
      [this](uint16_t port, uint8_t value) {
        if (port == 0x70) {
          index_ = value & 0x7F;  // bit 7 masks the NMI
        } else {
          Write(index_, value);
        }
      });
}

uint8_t Cmos::Read(uint8_t index) {
  index &= 0x7F;
  // The odd indexes 01h, 03h and 05h miss this test and come from ram_, as do all clock registers
  // when there is no clock source.
  if (index <= 0x09 && index % 2 == 0 && clock_) {
    CalendarDate date;
    TimeOfDay time;
    clock_(date, time);
    switch (index) {
      case 0x00:
        return Bcd(time.second);
      case 0x02:
        return Bcd(time.minute);
      case 0x04:
        return Bcd(time.hour);
      case 0x06:
        // The register counts weekdays from 1.
        return static_cast<uint8_t>(date.weekday + 1);
      case 0x08:
        return Bcd(date.month);
      default:
        break;
    }
  }
  if (clock_ && (index == 0x07 || index == 0x09 || index == 0x32)) {
    CalendarDate date;
    TimeOfDay time;
    clock_(date, time);
    if (index == 0x07) return Bcd(date.day);
    if (index == 0x09) return Bcd(date.year % 100u);
    return Bcd(date.year / 100u);
  }
  return ram_[index];
}

void Cmos::Write(uint8_t index, uint8_t value) {
  index &= 0x7F;
  if (index >= 0x0A) ram_[index] = value;  // the clock itself stays the host's
}

}  // namespace machine
