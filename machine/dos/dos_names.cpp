// Files by name: delete (41h), attributes (43h), rename (56h).
#include "machine/dos/dos_state.h"

namespace machine {

namespace {

// Resolves a path to an existing entry, tests whether the change is permitted, and then hands the
// full path to the drive. The lookup is shared through FindExisting, so a missing name is reported
// before the attribute and write-protect tests are reached. Rename leaves the tests and the move
// to RenameChecked, and on failure stores both names, the code and a reason for LastFailedRename.
// DescribeDosError supplies that reason where a check left none, as in "DOS error 2 (file not
// found)"; a code outside its switch gives the number alone.
std::string DescribeDosError(DosResult r) {
  const char* name = nullptr;
  switch (r) {
    case dos_error::kFileNotFound:
      name = "file not found";
      break;
    case dos_error::kPathNotFound:
      name = "path not found";
      break;
    case dos_error::kAccessDenied:
      name = "access denied";
      break;
    case dos_error::kWriteProtect:
      name = "write-protected";
      break;
    case dos_error::kDriveNotReady:
      name = "drive not ready";
      break;
    case dos_error::kWriteFault:
      name = "write fault";
      break;
    case dos_error::kGeneralFailure:
      name = "general failure";
      break;
    case dos_error::kFileExists:
      name = "file exists";
      break;
    default:
      break;
  }
  std::string text = "DOS error " + std::to_string(r);
  if (name) text += std::string(" (") + name + ")";
  return text;
}

}  // namespace

DosResult Dos::Impl::FindExisting(std::string_view path, ExistingName& out) const {
  if (const DosResult r = ParseName(path, out.path, out.drive); r != dos_error::kNone) return r;
  if (out.path.name.empty()) return dos_error::kFileNotFound;
  // A lookup failure comes out as file not found whatever its own code was, and so does a volume
  // label, so callers get the entry of a file or directory.
  if (out.drive->Lookup(out.path.Full(), out.entry) != dos_error::kNone ||
      (out.entry.attr & attr::kVolume)) {
    return dos_error::kFileNotFound;
  }
  return dos_error::kNone;
}

DosResult Dos::Delete(std::string_view path) {
  ExistingName n;
  if (const DosResult r = impl_->FindExisting(path, n); r != dos_error::kNone) return r;
  // Tested before write protection: a read-only file on a protected disk gives access denied.
  if (n.entry.attr & (attr::kDirectory | attr::kReadOnly)) return dos_error::kAccessDenied;
  if (n.drive->IsWriteProtected()) return dos_error::kWriteProtect;
  return n.drive->Remove(n.path.Full());
}

DosResult Dos::GetAttributes(std::string_view path, uint8_t& attributes) {
  // Cleared first, so a failed call leaves 0 and not an old value.
  attributes = 0;
  ExistingName n;
  if (const DosResult r = impl_->FindExisting(path, n); r != dos_error::kNone) return r;
  attributes = n.entry.attr;
  return dos_error::kNone;
}

DosResult Dos::SetAttributes(std::string_view path, uint8_t attributes) {
  ExistingName n;
  if (const DosResult r = impl_->FindExisting(path, n); r != dos_error::kNone) return r;
  // The volume and directory bits are the directory's business, not the caller's.
  if (attributes & (attr::kVolume | attr::kDirectory)) return dos_error::kAccessDenied;
  if (n.drive->IsWriteProtected()) return dos_error::kWriteProtect;
  // The new bits replace the old ones except the directory bit, which is carried over: 02h for an
  // entry of 10h hands the drive 12h.
  return n.drive->SetAttributes(n.path.Full(), attributes | (n.entry.attr & attr::kDirectory));
}

DosResult Dos::Impl::RenameChecked(std::string_view from, std::string_view to,
                                   std::string& why) const {
  ExistingName n;
  DosResult r = FindExisting(from, n);
  if (r != dos_error::kNone) return r;
  const dospath::ParsedPath& src = n.path;
  Drive* srcDrive = n.drive;
  const DirEntry& entry = n.entry;
  dospath::ParsedPath dst;
  Drive* dstDrive = nullptr;
  r = ParseName(to, dst, dstDrive);
  if (r == dos_error::kFileNotFound) return dos_error::kAccessDenied;  // a name DOS cannot make
  if (r != dos_error::kNone) return r;
  // Past this test both paths lie on one drive, so srcDrive and dstDrive are the same object and
  // one write-protect test covers both.
  if (src.drive != dst.drive) return dos_error::kNotSameDevice;
  if (dospath::IsDeviceName(dst.name)) return dos_error::kAccessDenied;
  if (srcDrive->IsWriteProtected()) {
    why = "the disk is write-protected";
    return dos_error::kWriteProtect;
  }
  DirEntry clash;
  // The source itself counts as a clash, so renaming a file to its own name is refused here.
  if (dstDrive->Lookup(dst.Full(), clash) == dos_error::kNone) {
    why = "a file of the new name is there already";
    return dos_error::kAccessDenied;
  }
  // A directory keeps its place: DOS renames it but never moves it.
  if ((entry.attr & attr::kDirectory) && src.directory != dst.directory)
    return dos_error::kAccessDenied;
  return srcDrive->Rename(src.Full(), dst.Full());
}

DosResult Dos::Rename(std::string_view from, std::string_view to) {
  std::string why;
  const DosResult r = impl_->RenameChecked(from, to, why);
  if (r != dos_error::kNone) {
    if (why.empty()) why = DescribeDosError(r);
    // Counted on from the old record before it is replaced, so two failures with the same names
    // can be told apart. A success leaves the record as it was.
    const uint64_t serial = impl_->lastFailedRename.serial + 1;
    impl_->lastFailedRename = {std::string(from), std::string(to), r, std::move(why), serial};
  }
  return r;
}

const Dos::FailedRename& Dos::LastFailedRename() const {
  return impl_->lastFailedRename;
}

}  // namespace machine
