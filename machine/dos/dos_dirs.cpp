// Directories: change (3Bh), current (47h), make (39h), remove (3Ah).
#include "machine/dos/dos_state.h"

namespace machine {

// Each drive keeps its own current directory, so changing it on another drive does not select that
// drive.
DosResult Dos::ChangeDirectory(std::string_view path) {
  dospath::ParsedPath p;
  Drive* drive = nullptr;
  // Function 3Bh knows one error only: an unknown drive is "path not found".
  if (impl_->ParseDirectory(path, p, drive) != dos_error::kNone) return dos_error::kPathNotFound;
  if (const DosResult r = Impl::DirectoryExists(*drive, p.directory); r != dos_error::kNone)
    return r;
  drive->currentDirectory = p.directory;
  return dos_error::kNone;
}

DosResult Dos::GetCurrentDirectory(uint8_t driveCode, std::string& out) const {
  out.clear();
  const Drive* drive = impl_->DriveByCode(driveCode);
  if (!drive) return dos_error::kInvalidDrive;
  // The stored directory starts with a backslash, so it must never be empty or substr would throw:
  // \GAMES\SAVE becomes GAMES\SAVE, and the root becomes an empty string.
  out = drive->currentDirectory.substr(1);
  return dos_error::kNone;
}

// Tests run from the path to the disk, and the order decides the code returned: an existing name
// on a protected disk gives kWriteProtect, not kAccessDenied.
DosResult Dos::MakeDirectory(std::string_view path) {
  dospath::ParsedPath p;
  Drive* drive = nullptr;
  DosResult r = impl_->Parse(path, dospath::NameKind::kFile, p, drive);
  if (r != dos_error::kNone) return dos_error::kPathNotFound;
  if (p.name.empty()) return dos_error::kPathNotFound;
  if ((r = Impl::DirectoryExists(*drive, p.directory)) != dos_error::kNone) return r;
  // A directory DOS could never make current is not made at all.
  if (p.Full().size() > dospath::kMaxDirectoryChars) return dos_error::kPathNotFound;
  if (dospath::IsDeviceName(p.name)) return dos_error::kAccessDenied;
  if (drive->IsWriteProtected()) return dos_error::kWriteProtect;
  DirEntry existing;
  if (drive->Lookup(p.Full(), existing) == dos_error::kNone) return dos_error::kAccessDenied;
  return drive->MakeDirectory(p.Full());
}

DosResult Dos::RemoveDirectory(std::string_view path) {
  dospath::ParsedPath p;
  Drive* drive = nullptr;
  if (impl_->ParseDirectory(path, p, drive) != dos_error::kNone) return dos_error::kPathNotFound;
  if (p.directory == "\\") return dos_error::kAccessDenied;
  if (const DosResult r = Impl::DirectoryExists(*drive, p.directory); r != dos_error::kNone)
    return r;
  // Only this drive's own current directory matters. The comparison is by exact text, so both
  // sides must come from the same parser.
  if (drive->currentDirectory == p.directory) return dos_error::kCurrentDirectory;
  if (drive->IsWriteProtected()) return dos_error::kWriteProtect;
  // Whether the directory is empty is not tested here; the drive's answer is passed on.
  return drive->RemoveDirectory(p.directory);
}

}  // namespace machine
