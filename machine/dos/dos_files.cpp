// Files by handle: create (3Ch), open (3Dh), close (3Eh), read (3Fh), write
// (40h), seek (42h), file date and time (57h).
#include "machine/dos/dos_state.h"

namespace machine {

DosResult Dos::Create(std::string_view path, uint8_t attributes, uint16_t& handle) {
  handle = 0;
  dospath::ParsedPath p;
  Drive* drive = nullptr;
  DosResult r = impl_->ParseName(path, p, drive);
  // A name DOS cannot make is "path not found" for a create.
  if (r == dos_error::kFileNotFound) return dos_error::kPathNotFound;
  if (r != dos_error::kNone) return r;
  // No character devices on this machine: a device name is never made a file.
  if (dospath::IsDeviceName(p.name)) return dos_error::kAccessDenied;
  if (attributes & (attr::kVolume | attr::kDirectory)) return dos_error::kAccessDenied;
  if (drive->IsWriteProtected()) return dos_error::kWriteProtect;
  DirEntry existing;
  if (drive->Lookup(p.Full(), existing) == dos_error::kNone &&
      (existing.attr & (attr::kDirectory | attr::kVolume | attr::kReadOnly)))
    return dos_error::kAccessDenied;
  // The handle is taken before the disk is touched, so a full handle table
  // leaves no empty file behind.
  const int slot = impl_->FreeHandleSlot();
  if (slot < 0) return dos_error::kTooManyOpenFiles;
  std::unique_ptr<OpenFile> file;
  r = drive->Create(p.Full(), attributes & 0x27, file);
  if (r != dos_error::kNone) return r;
  if (!file) return dos_error::kAccessDenied;
  handle = impl_->Install(slot, std::move(file), open_mode::kReadWrite, p.drive, p.WithDrive());
  return dos_error::kNone;
}

DosResult Dos::Open(std::string_view path, uint8_t openMode, uint16_t& handle) {
  handle = 0;
  const uint8_t access = open_mode::AccessOf(openMode);
  if (access > open_mode::kReadWrite) return dos_error::kInvalidAccessCode;
  dospath::ParsedPath p;
  Drive* drive = nullptr;
  DosResult r = impl_->Parse(path, dospath::NameKind::kFile, p, drive);
  if (r != dos_error::kNone) return r;
  const std::string full = p.Full();
  // A file found is in a directory that exists, so the directory is looked up
  // on its own only to tell a missing path (3) from a missing file (2): one
  // walk of the path for the open that succeeds.
  DirEntry entry;
  const bool found = !p.name.empty() && !dospath::IsDeviceName(p.name) &&
                     drive->Lookup(full, entry) == dos_error::kNone;
  if (!found) {
    if (const DosResult d = Impl::DirectoryExists(*drive, p.directory); d != dos_error::kNone)
      return d;
    return dos_error::kFileNotFound;
  }
  if (entry.attr & attr::kVolume) return dos_error::kFileNotFound;
  if (entry.attr & attr::kDirectory) return dos_error::kAccessDenied;
  if ((entry.attr & attr::kReadOnly) && access != open_mode::kRead) return dos_error::kAccessDenied;
  const int slot = impl_->FreeHandleSlot();
  if (slot < 0) return dos_error::kTooManyOpenFiles;
  std::unique_ptr<OpenFile> file;
  r = drive->Open(full, openMode, file);
  if (r != dos_error::kNone) return r;
  if (!file) return dos_error::kAccessDenied;
  handle = impl_->Install(slot, std::move(file), access, p.drive, p.WithDrive());
  return dos_error::kNone;
}

DosResult Dos::Close(uint16_t handle) {
  OpenHandle* h = impl_->Handle(handle);
  if (!h) return dos_error::kInvalidHandle;
  const DosResult r = h->file->Close();
  h->file.reset();
  return r;
}

DosResult Dos::Read(uint16_t handle, uint8_t* buffer, uint16_t count, uint16_t& actual) {
  actual = 0;
  OpenHandle* h = impl_->Handle(handle);
  if (!h) return dos_error::kInvalidHandle;
  if (h->access == open_mode::kWrite) return dos_error::kAccessDenied;
  if (count == 0) return dos_error::kNone;
  uint32_t got = 0;
  const DosResult r = h->file->Read(buffer, count, got);
  actual = static_cast<uint16_t>(got);
  return r;
}

DosResult Dos::Write(uint16_t handle, const uint8_t* buffer, uint16_t count, uint16_t& actual) {
  actual = 0;
  OpenHandle* h = impl_->Handle(handle);
  if (!h) return dos_error::kInvalidHandle;
  if (h->access == open_mode::kRead) return dos_error::kAccessDenied;
  Drive* drive = impl_->DriveNumber(h->drive);
  if (drive && drive->IsWriteProtected()) return dos_error::kWriteProtect;
  if (count == 0) return h->file->TruncateHere();
  uint32_t put = 0;
  // A short count with no error is how DOS says the disk is full.
  const DosResult r = h->file->Write(buffer, count, put);
  actual = static_cast<uint16_t>(put);
  return r;
}

DosResult Dos::Seek(uint16_t handle, int32_t offset, SeekOrigin origin, uint32_t& newPosition) {
  newPosition = 0;
  if (static_cast<uint8_t>(origin) > static_cast<uint8_t>(SeekOrigin::kEnd))
    return dos_error::kInvalidFunction;
  OpenHandle* h = impl_->Handle(handle);
  if (!h) return dos_error::kInvalidHandle;
  return h->file->Seek(offset, origin, newPosition);
}

DosResult Dos::GetFileTime(uint16_t handle, uint16_t& time, uint16_t& date) {
  time = date = 0;
  OpenHandle* h = impl_->Handle(handle);
  if (!h) return dos_error::kInvalidHandle;
  return h->file->GetTime(time, date);
}

DosResult Dos::SetFileTime(uint16_t handle, uint16_t time, uint16_t date) {
  OpenHandle* h = impl_->Handle(handle);
  if (!h) return dos_error::kInvalidHandle;
  Drive* drive = impl_->DriveNumber(h->drive);
  if (drive && drive->IsWriteProtected()) return dos_error::kWriteProtect;
  return h->file->SetTime(time, date);
}

}  // namespace machine
