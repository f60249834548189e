#pragma once
// Size and SHA-256 of a file of a drive, read below any drive decorator so
// that the read is never one of the program's opens.
#include <cstdint>
#include <optional>
#include <string>

namespace machine {

class Drive;
class OpenFile;

struct FileDigest {
  uint64_t size = 0;
  std::string sha256;  // 64 lower-case hexadecimal digits
};

// `path` is normalised for the drive ("\DIR\NAME.EXT"); none when the file
// cannot be opened or read.
std::optional<FileDigest> DigestOf(Drive& drive, const std::string& path);
// The same of a file the program has open, read through its own handle
// from the start, its position put back afterwards: the bytes it examined,
// whatever the host has done to the name since.
std::optional<FileDigest> DigestOfOpen(OpenFile& file);

}  // namespace machine
