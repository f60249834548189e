#pragma once
// CPU registers as a software interrupt takes and returns them.
#include <cstdint>

namespace machine {

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
  bool carry = false;
  bool zero = false;  // ZF, where a service reports through it (INT 16h AH=01h)
  // ES:BX of a BIOS transfer, as a host pointer into the caller's buffer.
  uint8_t* transferBuffer = nullptr;
  uint32_t transferBufferBytes = 0;

  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(ax & 0xFF); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx & 0xFF); }
  uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
  uint8_t cl() const { return static_cast<uint8_t>(cx & 0xFF); }
  uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
  uint8_t dl() const { return static_cast<uint8_t>(dx & 0xFF); }
  static uint16_t Join(uint8_t hi, uint8_t lo) { return static_cast<uint16_t>((hi << 8) | lo); }
  void set_ah(uint8_t v) { ax = Join(v, al()); }
  void set_al(uint8_t v) { ax = Join(ah(), v); }
  void set_bh(uint8_t v) { bx = Join(v, bl()); }
  void set_bl(uint8_t v) { bx = Join(bh(), v); }
  void set_ch(uint8_t v) { cx = Join(v, cl()); }
  void set_cl(uint8_t v) { cx = Join(ch(), v); }
  void set_dh(uint8_t v) { dx = Join(v, dl()); }
  void set_dl(uint8_t v) { dx = Join(dh(), v); }
};

}  // namespace machine
