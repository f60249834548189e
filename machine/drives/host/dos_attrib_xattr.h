#pragma once
// The DOS attributes a host cannot keep in its permissions (hidden, system,
// archive) live in the extended attribute user.DOSATTRIB as text ("0x22"),
// the form that file servers for DOS clients use too.
#include <cstdint>
#include <optional>
#include <string>

namespace machine {

// The attribute byte stored for `path` (a full host path, not followed when
// it is a symbolic link); nothing when there is none or the file system keeps
// no extended attributes.
std::optional<uint8_t> ReadDosAttrib(const std::string& path);
// The stored value of a file open as `fd` (O_PATH will do).
std::optional<uint8_t> ReadDosAttribFd(int fd);
// Stores `attributes` on the open descriptor `fd` (an O_PATH one will do).
// False when the file system keeps no extended attributes.
bool WriteDosAttrib(int fd, uint8_t attributes);

std::optional<uint8_t> ParseDosAttrib(const std::string& text);

}  // namespace machine
