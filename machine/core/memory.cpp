/*
 * Sets up the BIOS data area and runs the keyboard ring buffer inside emulated memory. The ring's
 * bounds, head and tail are read from that memory at each call, so a program that changes them
 * there changes what these methods do.
 */
#include "machine/core/memory.h"

namespace machine {

Memory::Memory() : bytes_(kSize, 0) {
  PokeW(kBdaSegment, kKbdStartPtr, kKbdBufferStart);
  PokeW(kBdaSegment, kKbdEndPtr, kKbdBufferEnd);
  PokeW(kBdaSegment, kKbdHead, kKbdBufferStart);
  PokeW(kBdaSegment, kKbdTail, kKbdBufferStart);
  PokeW(kBdaSegment, kMemorySizeKb, 640);
}

// Each byte wraps at kSize separately, so a word at the last address takes its high byte from
// address 0.
uint16_t Memory::ReadWord(uint32_t linear) const {
  return static_cast<uint16_t>(ReadByte(linear) | (ReadByte(linear + 1) << 8));
}

void Memory::WriteWord(uint32_t linear, uint16_t value) {
  WriteByte(linear, static_cast<uint8_t>(value & 0xFF));
  WriteByte(linear + 1, static_cast<uint8_t>(value >> 8));
}

bool Memory::PushKey(uint16_t code) {
  const uint16_t start = PeekW(kBdaSegment, kKbdStartPtr);
  const uint16_t end = PeekW(kBdaSegment, kKbdEndPtr);
  const uint16_t tail = PeekW(kBdaSegment, kKbdTail);
  uint16_t next = static_cast<uint16_t>(tail + 2);
  // A tail of 3Ch steps to 3Eh, the end, and wraps to 1Eh.
  if (next >= end) next = start;
  // One slot stays free, since head equal to tail means empty: 16 slots hold 15 keys.
  if (next == PeekW(kBdaSegment, kKbdHead)) return false;  // full: the BIOS beeps and drops it
  PokeW(kBdaSegment, tail, code);
  PokeW(kBdaSegment, kKbdTail, next);
  return true;
}

bool Memory::PeekKey(uint16_t& code) const {
  const uint16_t head = PeekW(kBdaSegment, kKbdHead);
  if (head == PeekW(kBdaSegment, kKbdTail)) return false;
  code = PeekW(kBdaSegment, head);
  return true;
}

bool Memory::PopKey(uint16_t& code) {
  if (!PeekKey(code)) return false;
  const uint16_t start = PeekW(kBdaSegment, kKbdStartPtr);
  const uint16_t end = PeekW(kBdaSegment, kKbdEndPtr);
  uint16_t head = static_cast<uint16_t>(PeekW(kBdaSegment, kKbdHead) + 2);
  if (head >= end) head = start;
  PokeW(kBdaSegment, kKbdHead, head);
  return true;
}

}  // namespace machine
