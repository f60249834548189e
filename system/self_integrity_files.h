#pragma once
// File helpers shared by the self-integrity steps.
#include <array>
#include <cstdint>
#include <string>

#include "rtl/files.h"

namespace kestrum::self_integrity {

// The program file: parameter 0 itself, else that name in each directory of
// PATH; at most 79 characters, empty when not found.
std::string FindProgramFile();
// The fully expanded path without its last 3 characters (the dot stays).
std::string BareNameOf(const std::string& path);
// Opens `f` with the given access mode, whatever FileOpenMode the program runs
// with; true when it is open.
bool OpenWithMode(rtl::File& f, uint8_t mode);
// Reads the 14 header words (28 bytes) from the file's start into words 1 to 14.
template <size_t N>
void ReadHeaderWords(rtl::File& f, std::array<uint16_t, N>& words);
// The 16-bit word at `offset`; false when it could not be read whole.
bool ReadWordAt(rtl::File& f, int64_t offset, uint16_t& word);
// The 28 bytes of header words 1 to 14.
std::array<uint8_t, 28> HeaderBytes(const std::array<uint16_t, 15>& words);

// Renames the program file from `original` to BareName; returns the name it
// carries afterwards.
std::string HideExtension(const std::string& original);

// Gives the program file its name back if a step leaves early (a stop or a
// machine failure while it carries BareName).
class NameGuard {
 public:
  NameGuard(std::string current, std::string original)
      : current_(std::move(current)), original_(std::move(original)) {}
  ~NameGuard() { Restore(); }
  NameGuard(const NameGuard&) = delete;
  NameGuard& operator=(const NameGuard&) = delete;
  void Restore();

 private:
  std::string current_, original_;
  bool restored_ = false;
};

}  // namespace kestrum::self_integrity
