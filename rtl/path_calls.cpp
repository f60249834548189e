// Path names as the program's run time builds them: FExpand, FSplit, FSearch.
#include "machine/dos/path.h"
#include "rtl/dos_access.h"
#include "rtl/dos_calls.h"

namespace kestrum::rtl {

using detail::TheDos;

std::string FExpand(const std::string& path) {
  machine::Dos& dos = TheDos();
  const char current = static_cast<char>('A' + dos.GetCurrentDrive());
  // Expand asks back for the current directory of a drive letter. The answer has to begin with a
  // backslash, which DOS leaves out.
  return machine::dospath::Expand(path, current, [&dos](char letter) {
    std::string dir;
    // Clearing bit 5 upper-cases the letter: 'c' gives 3. Directory calls count from 1 = A, while
    // GetCurrentDrive counts from 0.
    const int code = (letter & 0xDF) - 'A' + 1;
    // A character that is no drive letter, or a drive DOS rejects, counts as being at its root.
    if (code < 1 || code > 26 ||
        dos.GetCurrentDirectory(static_cast<uint8_t>(code), dir) != machine::dos_error::kNone)
      return std::string("\\");
    return "\\" + dir;
  });
}

// "C:\DOS\EDIT.COM" gives "C:\DOS\", "EDIT" and ".COM"; "A:FILE" gives "A:", "FILE" and "". The
// path must not be the same string as dir, which is written before the rest is read.
void FSplit(const std::string& path, std::string& dir, std::string& name, std::string& ext) {
  const size_t cut = path.find_last_of("\\:");
  const size_t nameStart = cut == std::string::npos ? 0 : cut + 1;
  dir = path.substr(0, nameStart);
  const std::string rest = path.substr(nameStart);
  const size_t dot = rest.rfind('.');
  name = rest.substr(0, dot);
  ext = dot == std::string::npos ? std::string{} : rest.substr(dot);
}

std::string FSearch(const std::string& name, const std::string& dirList) {
  machine::Dos& dos = TheDos();
  // Asks DOS directly, so a miss leaves no pending I/O result. Directories and volume labels do
  // not count as files.
  const auto isFile = [&dos](const std::string& candidate) {
    uint8_t attributes = 0;
    return dos.GetAttributes(candidate, attributes) == machine::dos_error::kNone &&
           !(attributes & (machine::attr::kDirectory | machine::attr::kVolume));
  };
  if (name.empty()) return {};
  if (isFile(name)) return name;
  size_t start = 0;
  while (start <= dirList.size()) {
    size_t end = dirList.find(';', start);
    if (end == std::string::npos) end = dirList.size();
    std::string dir = dirList.substr(start, end - start);
    // After the last entry this passes the list's size and ends the loop.
    start = end + 1;
    if (dir.empty()) continue;
    // "D:" gets no backslash and so keeps meaning that drive's current directory.
    if (dir.back() != '\\' && dir.back() != ':') dir += '\\';
    if (isFile(dir + name)) return dir + name;
  }
  return {};
}

}  // namespace kestrum::rtl
