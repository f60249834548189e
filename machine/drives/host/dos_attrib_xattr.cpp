/*
 * Keeps a DOS attribute byte as text in one extended attribute of a host file. Both readers fetch
 * the raw value and hand it to ParseDosAttrib, which yields a byte or nothing; the writer makes
 * hex text that the same parser accepts. The functions that take a descriptor fall back to its
 * /proc/self/fd name.
 */
#include "machine/drives/host/dos_attrib_xattr.h"

#include "machine/core/host_calls.h"

#include <errno.h>
#include <sys/xattr.h>

#include <cstdio>

namespace machine {

namespace {
constexpr const char* kName = "user.DOSATTRIB";
}

std::optional<uint8_t> ParseDosAttrib(const std::string& text) {
  size_t i = 0;
  int base = 10;
  // A bare "0x" is too short for this branch, so it is read as decimal and refused at the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    i = 2;
    base = 16;
  }
  unsigned value = 0;
  size_t digits = 0;
  // Stopping at a NUL lets a value stored with its terminator parse.
  for (; i < text.size() && text[i] != '\0'; ++i, ++digits) {
    const char c = text[i];
    unsigned d = 0;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * static_cast<unsigned>(base) + d;
    // Tested after each digit, so the next multiplication starts from at most 0xFFFF and cannot
    // wrap.
    if (value > 0xFFFF) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  // Only the low byte counts: "0x122" gives 0x22.
  return static_cast<uint8_t>(value & 0xFF);
}

std::optional<uint8_t> ReadDosAttrib(const std::string& path) {
  char buffer[64];
  const ssize_t n =
      host_calls::Counted(::lgetxattr(path.c_str(), kName, buffer, sizeof buffer - 1));
  // An empty value counts as none, and one longer than 63 bytes fails the call with ERANGE.
  if (n <= 0) return std::nullopt;
  return ParseDosAttrib(std::string(buffer, static_cast<size_t>(n)));
}

std::optional<uint8_t> ReadDosAttribFd(int fd) {
  char buffer[64];
  ssize_t n = host_calls::Counted(::fgetxattr(fd, kName, buffer, sizeof buffer - 1));
  if (n < 0 && errno == EBADF) {
    // An O_PATH descriptor takes no fgetxattr; its /proc name, which follows
    // to the file itself, does.
    const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
    n = host_calls::Counted(::getxattr(procPath.c_str(), kName, buffer, sizeof buffer - 1));
  }
  if (n <= 0) return std::nullopt;
  return ParseDosAttrib(std::string(buffer, static_cast<size_t>(n)));
}

bool WriteDosAttrib(int fd, uint8_t attributes) {
  char text[8];
  // The longest text is "0xff", and the length passed on leaves out the NUL.
  const int len = std::snprintf(text, sizeof text, "0x%x", attributes);
  if (host_calls::Counted(::fsetxattr(fd, kName, text, static_cast<size_t>(len), 0)) == 0)
    return true;
  // An O_PATH descriptor takes no fsetxattr; its /proc name does.
  const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
  return host_calls::Counted(
             ::setxattr(procPath.c_str(), kName, text, static_cast<size_t>(len), 0)) == 0;
}

}  // namespace machine
