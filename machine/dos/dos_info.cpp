// Disks and programs: free space (36h), remote and SUBST drives (4409h),
// child programs (4Bh), and canonical names.
#include "machine/dos/dos_state.h"

namespace machine {

DosResult Dos::GetDiskFree(uint8_t driveCode, DiskSpace& out) {
  // Cleared first, so an unknown drive leaves no stale figures with the caller.
  out = DiskSpace{};
  Drive* drive = impl_->DriveByCode(driveCode);
  if (!drive) return dos_error::kInvalidDrive;
  return drive->FreeSpace(out);
}

DosResult Dos::IsDriveRemote(uint8_t driveCode, uint16_t& attributeWord) {
  attributeWord = 0;
  const Drive* drive = impl_->DriveByCode(driveCode);
  if (!drive) return dos_error::kInvalidDrive;
  // The bits are independent: a drive that is both gives 9000h.
  if (drive->IsSubst()) attributeWord |= 0x8000;
  if (drive->IsRemote()) attributeWord |= 0x1000;
  return dos_error::kNone;
}

void Dos::SetChildRunner(ChildRunner runner) {
  impl_->runner = std::move(runner);
}

// Path and entry are checked before the runner is, so a bad path reports its own error even when
// no runner is installed.
DosResult Dos::Exec(std::string_view path, std::string_view commandTail, ExecResult& result) {
  result = ExecResult{};
  dospath::ParsedPath p;
  Drive* drive = nullptr;
  if (const DosResult r = impl_->ParseName(path, p, drive); r != dos_error::kNone) return r;
  DirEntry entry;
  if (drive->Lookup(p.Full(), entry) != dos_error::kNone ||
      (entry.attr & (attr::kDirectory | attr::kVolume)))
    return dos_error::kFileNotFound;
  // Without a runner no program can be loaded.
  if (!impl_->runner) return dos_error::kFileNotFound;
  // The full path with its drive frees the runner from resolving against the current directory;
  // result, reset above, is its to fill.
  return impl_->runner(p.WithDrive(), std::string(commandTail), result);
}

bool Dos::Canonicalize(std::string_view path, std::string& out, DosResult& error) const {
  out.clear();
  dospath::ParsedPath p;
  Drive* drive = nullptr;
  // Nothing is looked up on the drive here, so a well-formed name need not exist.
  error = impl_->Parse(path, dospath::NameKind::kPattern, p, drive);
  if (error != dos_error::kNone) return false;
  out = p.WithDrive();
  return true;
}

}  // namespace machine
