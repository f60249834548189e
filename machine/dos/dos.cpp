// Seam: the DOS file services over drives are filled in by the DOS layer's
// own work; until then every file function answers "invalid function".
#include "machine/dos/dos.h"

#include <algorithm>

#include "machine/core/machine.h"

namespace machine {

// A drive number doubles as an index into the drives array, 0 being A, and an empty slot means no
// drive is mounted.
struct Dos::Impl {
  explicit Impl(Machine& m) : machine(m) {}
  Machine& machine;
  std::array<std::unique_ptr<Drive>, 26> drives;
  // Drive C, selected from the start even while nothing is mounted there.
  uint8_t currentDrive = 2;
  bool breakCheck = true;
  std::vector<std::pair<std::string, std::string>> env;
  ChildRunner runner;
};

Dos::Dos(Machine& machine) : impl_(std::make_unique<Impl>(machine)) {}
Dos::~Dos() = default;

void Dos::Mount(char letter, std::unique_ptr<Drive> drive) {
  // Clearing bit 5 upper-cases the letter: 'c' (63h) becomes 'C' (43h), index 2. The assignment
  // destroys a drive already in the slot, so pointers DriveAt gave out for it dangle.
  impl_->drives[static_cast<size_t>((letter & 0xDF) - 'A')] = std::move(drive);
}
// Leaves the current drive number alone, so that number can name an empty slot afterwards.
void Dos::Unmount(char letter) { impl_->drives[static_cast<size_t>((letter & 0xDF) - 'A')].reset(); }
Drive* Dos::DriveAt(char letter) {
  const int i = (letter & 0xDF) - 'A';
  // A non-letter falls outside 0..25 and yields null: '1' gives -48. The drive stays owned by the
  // array.
  return i >= 0 && i < 26 ? impl_->drives[static_cast<size_t>(i)].get() : nullptr;
}

DosVersion Dos::GetVersion() const {
  return DosVersion{impl_->machine.settings().dosMajor, impl_->machine.settings().dosMinor};
}
DosDate Dos::GetDate() const { return impl_->machine.clock().Date(); }
DosTime Dos::GetTime() const { return impl_->machine.clock().Time(); }
bool Dos::GetBreakCheck() const { return impl_->breakCheck; }
void Dos::SetBreakCheck(bool on) { impl_->breakCheck = on; }

// A linear, case-sensitive search; an unset name gives the same empty string as a variable with an
// empty value.
std::string Dos::GetEnv(std::string_view name) const {
  for (const auto& [n, v] : impl_->env)
    if (n == name) return v;
  return {};
}
// Overwrites in place, which keeps names unique and a variable's position unchanged; a new name
// goes to the end.
void Dos::SetEnv(const std::string& name, const std::string& value) {
  for (auto& [n, v] : impl_->env)
    if (n == name) {
      v = value;
      return;
    }
  impl_->env.emplace_back(name, value);
}
const std::vector<std::pair<std::string, std::string>>& Dos::Environment() const {
  return impl_->env;
}

uint8_t Dos::GetCurrentDrive() const { return impl_->currentDrive; }
DosResult Dos::SelectDrive(uint8_t drive) {
  // The range test must come first, since it guards the array index. A refused call keeps the
  // former current drive.
  if (drive >= 26 || !impl_->drives[drive]) return dos_error::kInvalidDrive;
  impl_->currentDrive = drive;
  return dos_error::kNone;
}
// Scans down from Z, so gaps do not matter: with A and D mounted it returns 3. No drives at all
// also gives 0, the number of A.
uint8_t Dos::LastDriveNumber() const {
  for (int i = 25; i >= 0; --i)
    if (impl_->drives[static_cast<size_t>(i)]) return static_cast<uint8_t>(i);
  return 0;
}
DosResult Dos::ChangeDirectory(std::string_view) { return dos_error::kInvalidFunction; }
DosResult Dos::GetCurrentDirectory(uint8_t, std::string& out) const {
  out.clear();
  return dos_error::kInvalidFunction;
}
DosResult Dos::MakeDirectory(std::string_view) { return dos_error::kInvalidFunction; }
DosResult Dos::RemoveDirectory(std::string_view) { return dos_error::kInvalidFunction; }
DosResult Dos::GetDiskFree(uint8_t, DiskSpace&) { return dos_error::kInvalidFunction; }
DosResult Dos::IsDriveRemote(uint8_t, uint16_t&) { return dos_error::kInvalidFunction; }
DosResult Dos::FindFirst(std::string_view, uint8_t, FindRecord&) {
  return dos_error::kInvalidFunction;
}
DosResult Dos::FindNext(FindRecord&) { return dos_error::kInvalidFunction; }
DosResult Dos::Create(std::string_view, uint8_t, uint16_t&) { return dos_error::kInvalidFunction; }
DosResult Dos::Open(std::string_view, uint8_t, uint16_t&) { return dos_error::kInvalidFunction; }
DosResult Dos::Close(uint16_t) { return dos_error::kInvalidHandle; }
DosResult Dos::Read(uint16_t, uint8_t*, uint16_t, uint16_t& actual) {
  // No open succeeds in this implementation, so no handle can be valid; the zero count tells the
  // caller that nothing reached the buffer.
  actual = 0;
  return dos_error::kInvalidHandle;
}
DosResult Dos::Write(uint16_t, const uint8_t*, uint16_t, uint16_t& actual) {
  actual = 0;
  return dos_error::kInvalidHandle;
}
DosResult Dos::Seek(uint16_t, int32_t, SeekOrigin, uint32_t&) { return dos_error::kInvalidHandle; }
DosResult Dos::GetFileTime(uint16_t, uint16_t&, uint16_t&) { return dos_error::kInvalidHandle; }
DosResult Dos::SetFileTime(uint16_t, uint16_t, uint16_t) { return dos_error::kInvalidHandle; }
DosResult Dos::Delete(std::string_view) { return dos_error::kInvalidFunction; }
DosResult Dos::GetAttributes(std::string_view, uint8_t&) { return dos_error::kInvalidFunction; }
DosResult Dos::SetAttributes(std::string_view, uint8_t) { return dos_error::kInvalidFunction; }
DosResult Dos::Rename(std::string_view, std::string_view) { return dos_error::kInvalidFunction; }
void Dos::SetChildRunner(ChildRunner runner) { impl_->runner = std::move(runner); }
DosResult Dos::Exec(std::string_view path, std::string_view tail, ExecResult& result) {
  // Calling an empty std::function would throw, so a missing runner is answered here.
  if (!impl_->runner) return dos_error::kFileNotFound;
  return impl_->runner(impl_->machine, std::string(path), std::string(tail), result);
}
bool Dos::Canonicalize(std::string_view, std::string& out, DosResult& error) const {
  out.clear();
  error = dos_error::kInvalidFunction;
  return false;
}

}  // namespace machine
