#pragma once
// Little-endian numbers in bytes, as the PC's disks, boot sectors, directory
// entries and file formats store them: the low byte first. The caller makes
// sure that the bytes are there.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace machine {

inline uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

inline void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The same at byte `at` of a string of bytes.
inline uint16_t Le16(std::string_view bytes, size_t at) {
  return Le16(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

inline uint32_t Le32(std::string_view bytes, size_t at) {
  return Le32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

}  // namespace machine
