#pragma once
// Helpers of the spine's tests: diskette images made by mkfs.fat, files that
// match the signature, the screen log read back.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/test_machine.h"

namespace kestrum::test {

// A 1.44 MB FAT12 diskette image, with the given host files copied to its root.
inline std::string MakeDiskette(const TempDir& dir, const std::string& name,
                                const std::string& withFile = {}) {
  const std::string image = (dir.path() / name).string();
  std::string command = "mkfs.fat -C -F 12 '" + image + "' 1440 >/dev/null 2>&1";
  if (!withFile.empty()) command += " && mcopy -i '" + image + "' '" + withFile + "' ::";
  if (std::system(command.c_str()) != 0) return {};
  return image;
}

// A synthetic file that matches the signature of "Big Morlap": a near jump
// to D, size - D = 2300, and the probe bytes 90 51 BE 01 at D + 7 in zero
// filler. No virus code.
inline std::string SignatureFile(uint16_t displacement = 1000) {
  std::string bytes(static_cast<size_t>(displacement) + 2300, '\0');
  bytes[0] = static_cast<char>(0xE9);
  bytes[1] = static_cast<char>(displacement & 0xFF);
  bytes[2] = static_cast<char>(displacement >> 8);
  const std::string probe = "\x90\x51\xBE\x01";
  bytes.replace(static_cast<size_t>(displacement) + 7, 4, probe);
  return bytes;
}

inline std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline size_t CountOf(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace kestrum::test
