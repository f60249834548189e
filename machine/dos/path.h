#pragma once
// DOS path names as the DOS kernel takes them apart, without touching a drive:
// drive letter, "." and "..", upper-casing, 8.3 components, path limits. Pure
// functions, so that tests can hold them to exact tables.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "machine/dos/dos_error.h"

namespace machine::dospath {

// The current directory buffer of function 47h is 64 bytes: 63 characters and
// the NUL, so a directory is "\" plus at most 63. With "X:" and the NUL in
// front and behind, that is the 67-byte current-directory field.
inline constexpr size_t kMaxDirectoryChars = 64;  // "\" + 63
// Longest path text a DOS function takes (its buffer is 128 bytes).
inline constexpr size_t kMaxPathText = 127;

// Upper-cases a..z only; bytes from 80h up stay as they are.
std::string UpperAscii(std::string_view text);
inline char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// What the last component of a path may hold.
enum class NameKind : uint8_t {
  kFile,     // a plain 8.3 name
  kPattern,  // an 8.3 name with the wildcards * and ?
};

// Normalises one path component to the form a directory holds: upper case,
// base cut to 8 and extension to 3 characters (DOS cuts, it does not refuse),
// a trailing dot dropped. False when the component cannot be a DOS name:
// a forbidden character, an empty base, a second dot, or wildcards where none
// are allowed.
bool NormalizeComponent(std::string_view component, NameKind kind, std::string& out);

// True for the names DOS opens as character devices (CON, NUL, COM1, ...),
// with or without an extension.
bool IsDeviceName(std::string_view normalizedName);

// A path taken apart against the current drive and its current directory.
struct ParsedPath {
  uint8_t drive = 0;      // 0 = A
  std::string directory;  // "\" or "\DIR\SUB": the directory the name lives in
  std::string name;       // the last component, normalised; "" when the path
                          // ends in a backslash or names a root
  // "\DIR\SUB\NAME", or the directory itself when there is no name.
  std::string Full() const;
  // "X:\DIR\SUB\NAME".
  std::string WithDrive() const;
};

// The current directory of a drive ("\" or "\DIR"), or null when there is no
// such drive.
using CurrentDirOf = std::function<const std::string*(uint8_t drive)>;

// Takes a path apart as the DOS kernel does: the drive (15 when it has no
// current directory, i.e. no drive is there), the directory from the root
// with "." and ".." resolved (".." stops at the root) and every component
// normalised, and the last component checked as `kind` asks. Errors: 3 for a
// bad or too long directory part or an over-long text, 2 for a bad last
// component, 15 for an unknown drive.
DosResult Parse(std::string_view path, uint8_t currentDrive, const CurrentDirOf& currentDirOf,
                NameKind kind, ParsedPath& out);

// Path expansion as a DOS program's run time does it: pure text work, no name
// is checked. The drive letter is supplied, a relative path gets that drive's
// current directory, "." and ".." are resolved (".." stops at the root), a..z
// are upper-cased, a root is "X:\", a trailing backslash of the text stays,
// and "" gives the current directory with a backslash. `currentDirOf` gives
// "\" or "\DIR" for a drive letter.
std::string Expand(std::string_view path, char currentDrive,
                   const std::function<std::string(char drive)>& currentDirOf);

}  // namespace machine::dospath
