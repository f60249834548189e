#pragma once
// The PC's first megabyte: conventional memory, the BIOS data area with its
// keyboard ring buffer, text video memory and the BIOS ROM's model byte.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace machine {

class Memory {
 public:
  static constexpr uint32_t kSize = 0x110000;  // 1 MB plus the HMA, so FFFF:FFFF is in range
  static constexpr uint16_t kBdaSegment = 0x0040;
  // BIOS data area offsets.
  static constexpr uint16_t kKbdHead = 0x1A, kKbdTail = 0x1C;
  static constexpr uint16_t kKbdBufferStart = 0x1E, kKbdBufferEnd = 0x3E;
  static constexpr uint16_t kKbdStartPtr = 0x80, kKbdEndPtr = 0x82;
  static constexpr uint16_t kMemorySizeKb = 0x13;
  static constexpr uint16_t kBreakFlag = 0x71;

  Memory();

  static constexpr uint32_t Linear(uint16_t segment, uint16_t offset) {
    return (uint32_t{segment} << 4) + offset;
  }
  uint8_t ReadByte(uint32_t linear) const { return bytes_[linear % kSize]; }
  void WriteByte(uint32_t linear, uint8_t value) { bytes_[linear % kSize] = value; }
  uint16_t ReadWord(uint32_t linear) const;
  void WriteWord(uint32_t linear, uint16_t value);
  uint8_t* Data() { return bytes_.data(); }
  const uint8_t* Data() const { return bytes_.data(); }

  uint8_t Peek(uint16_t seg, uint16_t off) const { return ReadByte(Linear(seg, off)); }
  void Poke(uint16_t seg, uint16_t off, uint8_t v) { WriteByte(Linear(seg, off), v); }
  uint16_t PeekW(uint16_t seg, uint16_t off) const { return ReadWord(Linear(seg, off)); }
  void PokeW(uint16_t seg, uint16_t off, uint16_t v) { WriteWord(Linear(seg, off), v); }

  // The BIOS keyboard ring buffer as INT 09h fills and INT 16h drains it.
  bool PushKey(uint16_t code);         // false when the buffer is full
  bool PeekKey(uint16_t& code) const;  // false when empty
  bool PopKey(uint16_t& code);

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace machine
