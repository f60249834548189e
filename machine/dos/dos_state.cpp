// Drive table, current drive, handle table, environment and the simple system
// queries (30h, 2Ah, 2Ch, 33h).
#include <algorithm>

#include "machine/core/clock.h"
#include "machine/dos/dos_state.h"

namespace machine {

// Keeps the DOS state behind impl_ and turns letters, paths and handle numbers into drives and
// open files. Paths go through Impl::Parse, on which ParseName and ParseDirectory build with their
// own checks and error codes. An opened file goes into a slot that FreeHandleSlot finds and
// Install fills, and Handle leads from its number back to it. Mounting, unmounting and destruction
// close a drive's files through CloseHandlesOn while the drive object still exists. The clock is
// held as a plain pointer, so it must outlive the Dos.
Dos::Dos(DosVersion version, Clock& clock) : impl_(std::make_unique<Impl>(version, &clock)) {}

Dos::~Dos() {
  for (uint8_t d = 0; d < 26; ++d) impl_->CloseHandlesOn(d);
}

// --- Drives -------------------------------------------------------------------

void Dos::Mount(char letter, std::unique_ptr<Drive> drive) {
  // Clearing bit 20h folds lower case to upper: 'c' (63h) becomes 'C' (43h), index 2. Characters
  // that land outside 0 to 25 are ignored.
  const int i = (letter & 0xDF) - 'A';
  if (i < 0 || i >= 26) return;
  // Must come before the assignment, which destroys the old drive.
  impl_->CloseHandlesOn(static_cast<uint8_t>(i));
  impl_->drives[static_cast<size_t>(i)] = std::move(drive);
}

void Dos::Unmount(char letter) {
  Mount(letter, nullptr);
}

Drive* Dos::DriveAt(char letter) {
  const int i = (letter & 0xDF) - 'A';
  return i >= 0 && i < 26 ? impl_->drives[static_cast<size_t>(i)].get() : nullptr;
}

uint8_t Dos::GetCurrentDrive() const {
  return impl_->currentDrive;
}

DosResult Dos::SelectDrive(uint8_t drive) {
  if (!impl_->DriveNumber(drive)) return dos_error::kInvalidDrive;
  impl_->currentDrive = drive;
  return dos_error::kNone;
}

uint8_t Dos::LastDriveNumber() const {
  // Scans down from Z, so gaps do not matter: A, C and F give 5. With no drives the answer is 0,
  // the same as for A alone.
  for (int i = 25; i >= 0; --i)
    if (impl_->drives[static_cast<size_t>(i)]) return static_cast<uint8_t>(i);
  return 0;
}

// --- System information -----------------------------------------------------------

DosVersion Dos::GetVersion() const {
  return impl_->version;
}
DosDate Dos::GetDate() const {
  const CalendarDate d = impl_->clock->Date();
  return DosDate{d.year, d.month, d.day, d.weekday};
}
DosTime Dos::GetTime() const {
  const TimeOfDay t = impl_->clock->Time();
  return DosTime{t.hour, t.minute, t.second, t.hundredths};
}
bool Dos::GetBreakCheck() const {
  return impl_->breakCheck;
}
void Dos::SetBreakCheck(bool on) {
  impl_->breakCheck = on;
}

// --- Environment -------------------------------------------------------------------

std::string Dos::GetEnv(std::string_view name) const {
  // Names must match exactly, case included. An unknown name gives the same empty string as a
  // variable set to nothing.
  for (const auto& [n, v] : impl_->env)
    if (n == name) return v;
  return {};
}

void Dos::SetEnv(const std::string& name, const std::string& value) {
  for (auto& [n, v] : impl_->env)
    if (n == name) {
      // Changed in place, so the variable keeps its position in the list.
      v = value;
      return;
    }
  impl_->env.emplace_back(name, value);
}

const std::vector<std::pair<std::string, std::string>>& Dos::Environment() const {
  return impl_->env;
}

// --- Shared helpers ------------------------------------------------------------------

DosResult Dos::Impl::Parse(std::string_view path, dospath::NameKind kind, dospath::ParsedPath& out,
                           Drive*& drive) const {
  const auto currentDirOf = [this](uint8_t d) -> const std::string* {
    const Drive* dr = DriveNumber(d);
    return dr ? &dr->currentDirectory : nullptr;
  };
  const DosResult r = dospath::Parse(path, currentDrive, currentDirOf, kind, out);
  // Set to null on failure, so callers must test the code before using the drive.
  drive = r == dos_error::kNone ? DriveNumber(out.drive) : nullptr;
  return r;
}

DosResult Dos::Impl::DirectoryExists(Drive& drive, const std::string& directory) {
  if (directory == "\\") return dos_error::kNone;
  DirEntry entry;
  if (drive.Lookup(directory, entry) != dos_error::kNone || !(entry.attr & attr::kDirectory))
    return dos_error::kPathNotFound;
  return dos_error::kNone;
}

DosResult Dos::Impl::ParseName(std::string_view path, dospath::ParsedPath& out,
                               Drive*& drive) const {
  DosResult r = Parse(path, dospath::NameKind::kFile, out, drive);
  if (r != dos_error::kNone) return r;
  // Tested before the empty name: a path ending in a backslash gives 3 when its directory is
  // missing, 2 when it is there.
  if (const DosResult d = DirectoryExists(*drive, out.directory); d != dos_error::kNone) return d;
  return out.name.empty() ? dos_error::kFileNotFound : dos_error::kNone;
}

DosResult Dos::Impl::ParseDirectory(std::string_view path, dospath::ParsedPath& out,
                                    Drive*& drive) const {
  DosResult r = Parse(path, dospath::NameKind::kFile, out, drive);
  if (r == dos_error::kFileNotFound) return dos_error::kPathNotFound;
  if (r != dos_error::kNone) return r;
  // Parse split off the last component as a name, and Full joins it on again before the name is
  // cleared: "\DOS" and "SUB" become "\DOS\SUB". The longer text needs its own length test.
  // Whether the directory exists is left to the caller.
  out.directory = out.Full();
  out.name.clear();
  if (out.directory.size() > dospath::kMaxDirectoryChars) return dos_error::kPathNotFound;
  return dos_error::kNone;
}

OpenHandle* Dos::Impl::Handle(uint16_t handle) {
  // Valid numbers run from 5 to 24; handle 7 is slot 2.
  if (handle < kFirstHandle || handle >= kFirstHandle + kMaxOpenFiles) return nullptr;
  OpenHandle& h = handles[handle - kFirstHandle];
  return h.file ? &h : nullptr;
}

int Dos::Impl::FreeHandleSlot() const {
  for (size_t i = 0; i < handles.size(); ++i)
    if (!handles[i].file) return static_cast<int>(i);
  return -1;
}

// The slot must be a free index, so a caller has to rule out the -1 of FreeHandleSlot first. Slot
// 3 comes back as handle 8.
uint16_t Dos::Impl::Install(int slot, std::unique_ptr<OpenFile> file, uint8_t access, uint8_t drive,
                            std::string path) {
  OpenHandle& h = handles[static_cast<size_t>(slot)];
  h.file = std::move(file);
  h.access = access;
  h.drive = drive;
  h.path = std::move(path);
  h.opened = ++opens;
  return static_cast<uint16_t>(kFirstHandle + slot);
}

OpenFile* Dos::OpenFileNamed(const std::string& path) const {
  const OpenHandle* newest = nullptr;
  for (const OpenHandle& h : impl_->handles) {
    // Slots are reused, so their order does not tell age; the open count does. With count 7 in
    // slot 0 and 3 in slot 4, slot 0 wins.
    if (h.file && h.path == path && (!newest || h.opened > newest->opened)) newest = &h;
  }
  return newest ? newest->file.get() : nullptr;
}

void Dos::Impl::CloseHandlesOn(uint8_t drive) {
  for (OpenHandle& h : handles) {
    if (h.file && h.drive == drive) {
      // The result is dropped, since the handle goes either way. The null file then marks the slot
      // as free.
      h.file->Close();
      h.file.reset();
    }
  }
}

}  // namespace machine
