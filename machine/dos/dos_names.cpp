// Files by name: delete (41h), attributes (43h), rename (56h).
#include "machine/dos/dos_state.h"

namespace machine {

namespace {

// The entry of an existing file or directory named by a parsed path.
DosResult Existing(Drive& drive, const dospath::ParsedPath& p, DirEntry& entry) {
  if (p.name.empty()) return dos_error::kFileNotFound;
  if (drive.Lookup(p.Full(), entry) != dos_error::kNone || (entry.attr & attr::kVolume))
    return dos_error::kFileNotFound;
  return dos_error::kNone;
}

}  // namespace

DosResult Dos::Delete(std::string_view path) {
  dospath::ParsedPath p;
  Drive* drive = nullptr;
  DosResult r = impl_->ParseName(path, p, drive);
  if (r != dos_error::kNone) return r;
  DirEntry entry;
  if ((r = Existing(*drive, p, entry)) != dos_error::kNone) return r;
  if (entry.attr & (attr::kDirectory | attr::kReadOnly)) return dos_error::kAccessDenied;
  if (drive->IsWriteProtected()) return dos_error::kWriteProtect;
  return drive->Remove(p.Full());
}

DosResult Dos::GetAttributes(std::string_view path, uint8_t& attributes) {
  attributes = 0;
  dospath::ParsedPath p;
  Drive* drive = nullptr;
  DosResult r = impl_->ParseName(path, p, drive);
  if (r != dos_error::kNone) return r;
  DirEntry entry;
  if ((r = Existing(*drive, p, entry)) != dos_error::kNone) return r;
  attributes = entry.attr;
  return dos_error::kNone;
}

DosResult Dos::SetAttributes(std::string_view path, uint8_t attributes) {
  dospath::ParsedPath p;
  Drive* drive = nullptr;
  DosResult r = impl_->ParseName(path, p, drive);
  if (r != dos_error::kNone) return r;
  DirEntry entry;
  if ((r = Existing(*drive, p, entry)) != dos_error::kNone) return r;
  // The volume and directory bits are the directory's business, not the caller's.
  if (attributes & (attr::kVolume | attr::kDirectory)) return dos_error::kAccessDenied;
  if (drive->IsWriteProtected()) return dos_error::kWriteProtect;
  return drive->SetAttributes(p.Full(), attributes | (entry.attr & attr::kDirectory));
}

DosResult Dos::Rename(std::string_view from, std::string_view to) {
  dospath::ParsedPath src, dst;
  Drive* srcDrive = nullptr;
  Drive* dstDrive = nullptr;
  DosResult r = impl_->ParseName(from, src, srcDrive);
  if (r != dos_error::kNone) return r;
  DirEntry entry;
  if ((r = Existing(*srcDrive, src, entry)) != dos_error::kNone) return r;
  r = impl_->ParseName(to, dst, dstDrive);
  if (r == dos_error::kFileNotFound) return dos_error::kAccessDenied;  // a name DOS cannot make
  if (r != dos_error::kNone) return r;
  if (src.drive != dst.drive) return dos_error::kNotSameDevice;
  if (dospath::IsDeviceName(dst.name)) return dos_error::kAccessDenied;
  if (srcDrive->IsWriteProtected()) return dos_error::kWriteProtect;
  DirEntry clash;
  if (dstDrive->Lookup(dst.Full(), clash) == dos_error::kNone) return dos_error::kAccessDenied;
  // A directory keeps its place: DOS renames it but never moves it.
  if ((entry.attr & attr::kDirectory) && src.directory != dst.directory)
    return dos_error::kAccessDenied;
  return srcDrive->Rename(src.Full(), dst.Full());
}

}  // namespace machine
