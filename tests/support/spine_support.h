#pragma once
// Helpers of the spine's tests: diskette images made by mkfs.fat, host files
// and the screen log read back. Files that match the signature come from
// scan_test_support.h.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scan_test_support.h"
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
