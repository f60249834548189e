// Directory search, environment, parameters, child programs, date and time,
// and the PC below DOS.
#include "rtl/dos_calls.h"

#include "machine/core/memory.h"
#include "machine/dos/path.h"
#include "rtl/dos_access.h"
#include "rtl/platform.h"

namespace kestrum::rtl {

using detail::TheDos;

namespace {

// Holds the last child's result between Exec, which writes it, and DosExitCode, which clears it.
uint16_t gExitCode = 0;  // DosExitCode: termination type high, exit code low

// Called only after a successful search, so a failing one leaves attr, time and size as they were.
void Fill(SearchRec& rec) {
  const machine::DirEntry& e = rec.record.found;
  rec.name = e.name;
  rec.attr = e.attr;
  // Date 0x5A21 and time 0x6000 give 0x5A216000; the date is widened first because a 16-bit shift
  // would otherwise run into an int's sign bit.
  rec.time = (uint32_t{e.date} << 16) | e.time;
  rec.size = static_cast<int32_t>(e.size);
}

}  // namespace

// Clearing the name first means a failed search leaves it empty. The search state stays in
// rec.record, so the same rec has to go on to FindNext.
void FindFirst(const std::string& pattern, uint8_t attrMask, SearchRec& rec) {
  rec.name.clear();
  DosError = TheDos().FindFirst(pattern, attrMask, rec.record);
  if (DosError == 0) Fill(rec);
}

// Goes on from the state FindFirst left in rec. On failure the name still holds the previous
// entry, so a loop has to test DosError.
void FindNext(SearchRec& rec) {
  DosError = TheDos().FindNext(rec.record);
  if (DosError == 0) Fill(rec);
}

// DOS keeps variable names in upper case, hence the conversion before the lookup.
std::string GetEnv(const std::string& name) {
  return TheDos().GetEnv(machine::dospath::UpperAscii(name));
}

int ParamCount() {
  return static_cast<int>(ThePlatform().programArgs.size());
}

std::string ParamStr(int index) {
  const machine::Platform& p = ThePlatform();
  if (index == 0) return p.programPath;
  const auto& args = p.programArgs;
  // With two parameters, index 2 gives args[1], while 3 or -1 gives an empty string.
  if (index < 0 || static_cast<size_t>(index) > args.size()) return {};
  return args[static_cast<size_t>(index) - 1];
}

void Exec(const std::string& path, const std::string& commandLine) {
  machine::ExecResult result;
  DosError = TheDos().Exec(path, commandLine, result);
  // Termination type 3 with code 5 gives 0x0305. A child that failed to start gives 0, so an
  // earlier child's code is not taken for its own.
  gExitCode =
      DosError == 0 ? static_cast<uint16_t>((result.terminationType << 8) | result.exitCode) : 0;
}

// A second call before the next Exec returns 0; ResetRunTimeState uses this to clear the code.
uint16_t DosExitCode() {
  // Function 4Dh hands the code out once.
  const uint16_t code = gExitCode;
  gExitCode = 0;
  return code;
}

Date GetDate() {
  const machine::DosDate d = TheDos().GetDate();
  return Date{d.year, d.month, d.day, d.weekday};
}

Time GetTime() {
  const machine::DosTime t = TheDos().GetTime();
  return Time{t.hour, t.minute, t.second, t.hundredths};
}

uint16_t DosVersionWord() {
  const machine::DosVersion v = TheDos().GetVersion();
  // Version 3.30 gives 0x1E03, so the word does not order versions by size.
  return static_cast<uint16_t>((v.minor << 8) | v.major);
}

bool GetCBreak() {
  return TheDos().GetBreakCheck();
}
void SetCBreak(bool on) {
  TheDos().SetBreakCheck(on);
}

uint32_t MaxAvail() {
  // The program's heap is not emulated: a real-mode program of this size
  // would see about this much free above itself in 640 KB.
  return 300000;
}

void Intr(uint8_t vector, machine::Registers& regs) {
  ThePlatform().interrupts.Call(vector, regs);
}
InterruptHandler GetIntVec(uint8_t vector) {
  return ThePlatform().interrupts.Get(vector);
}
// Nothing here keeps the old handler: a caller that wants to restore it or chain to it fetches it
// with GetIntVec first.
void SetIntVec(uint8_t vector, InterruptHandler handler) {
  ThePlatform().interrupts.Install(vector, std::move(handler));
}
uint8_t InPort(uint16_t port) {
  return ThePlatform().ports.In(port);
}
void OutPort(uint16_t port, uint8_t value) {
  ThePlatform().ports.Out(port, value);
}
uint16_t InPortW(uint16_t port) {
  return ThePlatform().ports.InW(port);
}
void OutPortW(uint16_t port, uint16_t value) {
  ThePlatform().ports.OutW(port, value);
}
uint8_t Mem(uint16_t segment, uint16_t offset) {
  return ThePlatform().memory.Peek(segment, offset);
}
void SetMem(uint16_t segment, uint16_t offset, uint8_t value) {
  ThePlatform().memory.Poke(segment, offset, value);
}
uint16_t MemW(uint16_t segment, uint16_t offset) {
  return ThePlatform().memory.PeekW(segment, offset);
}
void SetMemW(uint16_t segment, uint16_t offset, uint16_t value) {
  ThePlatform().memory.PokeW(segment, offset, value);
}
// In real mode B800:0010 is linear B8010h. The pointer runs on from there without wrapping at the
// segment's end, so the caller keeps the run within bounds.
uint8_t* MemPtr(uint16_t segment, uint16_t offset) {
  return ThePlatform().memory.Data() + machine::Memory::Linear(segment, offset);
}

}  // namespace kestrum::rtl
