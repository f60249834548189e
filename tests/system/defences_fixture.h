#pragma once
// Test support for the defences: the shipped program file and its infected
// variants, host file stamps, and a run of the self-integrity steps alone.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/pc/shipped_program.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {

inline std::string ShippedBytes() {
  const std::vector<uint8_t>& b = machine::ShippedProgramFile();
  return std::string(b.begin(), b.end());
}

// Synthetic foreign code: a counting pattern that never repeats the shipped
// load image's word at offset 1 in the places the restore looks at.
inline std::string ForeignCode(size_t length, char tag = 'F') {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) {
    bytes[i] = i % 7 == 0 ? tag : static_cast<char>(0xA0 + i % 13);
  }
  return bytes;
}

inline void PutWord(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

// The shipped file with code appended and the header changed the way an
// appending infector changes it: new size fields and a new entry point.
inline std::string AppendedInfection(size_t length) {
  std::string file = ShippedBytes();
  const size_t shippedSize = file.size();
  file += ForeignCode(length);
  PutWord(file, 2, static_cast<uint16_t>(file.size() % 512));
  PutWord(file, 4, static_cast<uint16_t>((file.size() + 511) / 512));
  PutWord(file, 0x14, static_cast<uint16_t>(shippedSize - 32));
  return file;
}

// 3 February 2001, 04:05:06: an even second, as DOS keeps stamps.
inline std::filesystem::file_time_type SomeOldStamp() {
  using namespace std::chrono;
  return file_clock::from_sys(sys_days{year{2001} / 2 / 3} + hours{4} + minutes{5} + seconds{6});
}

}  // namespace kestrum::test
