// Names, attributes, directories and free space, with the program's error
// convention.
#include "rtl/dos_access.h"
#include "rtl/files.h"

namespace kestrum::rtl {

using detail::Failed;
using detail::TheDos;

void Erase(const std::string& name) {
  Failed(TheDos().Delete(name));
}

void Rename(const std::string& from, const std::string& to) {
  Failed(TheDos().Rename(from, to));
}

uint8_t GetFAttr(const std::string& name) {
  uint8_t attributes = 0;
  if (Failed(TheDos().GetAttributes(name, attributes))) return 0;
  return attributes;
}

void SetFAttr(const std::string& name, uint8_t attributes) {
  Failed(TheDos().SetAttributes(name, attributes));
}

void ChDir(const std::string& path) {
  machine::Dos& dos = TheDos();
  if (path.size() < 2 || path[1] != ':') {
    Failed(dos.ChangeDirectory(path));
    return;
  }
  // A drive letter selects that drive first; when the change fails the
  // program stays on the drive it was on.
  const uint8_t before = dos.GetCurrentDrive();
  const char letter = static_cast<char>(path[0] & 0xDF);
  if (letter < 'A' || letter > 'Z') {
    SetIoResult(FromDosError(machine::dos_error::kInvalidDrive));
    return;
  }
  if (Failed(dos.SelectDrive(static_cast<uint8_t>(letter - 'A')))) return;
  if (path.size() == 2) return;
  if (Failed(dos.ChangeDirectory(path))) dos.SelectDrive(before);
}

std::string GetDir(uint8_t drive) {
  machine::Dos& dos = TheDos();
  const uint8_t number = drive == 0 ? dos.GetCurrentDrive() : static_cast<uint8_t>(drive - 1);
  std::string dir;
  // An unknown drive gives its root, as the run time's GetDir always has.
  dos.GetCurrentDirectory(static_cast<uint8_t>(number + 1), dir);
  return std::string(1, static_cast<char>('A' + number)) + ":\\" + dir;
}

int64_t DiskFree(uint8_t drive) {
  machine::DiskSpace space;
  if (TheDos().GetDiskFree(drive, space) != machine::dos_error::kNone) return -1;
  return space.FreeBytes();
}

}  // namespace kestrum::rtl
