// Seam: filled in by the work that owns dos_calls.h.
#include "system/rtl/dos_calls.h"

namespace kestrum::rtl {

void FindFirst([[maybe_unused]] const std::string& pattern, [[maybe_unused]] uint8_t attrMask,
               [[maybe_unused]] SearchRec& rec) {}
void FindNext([[maybe_unused]] SearchRec& rec) {}
// An empty result makes BareNameOf return an empty name and IsNetworkSystemDir return false.
std::string FExpand([[maybe_unused]] const std::string& path) {
  return {};
}
void FSplit([[maybe_unused]] const std::string& path, [[maybe_unused]] std::string& dir,
            [[maybe_unused]] std::string& name, [[maybe_unused]] std::string& ext) {}
// With an empty path from here, MeasureProgramFile leaves before it opens or renames a file.
std::string FSearch([[maybe_unused]] const std::string& name,
                    [[maybe_unused]] const std::string& dirList) {
  return {};
}
std::string GetEnv([[maybe_unused]] const std::string& name) {
  return {};
}
// A count of 0 sends WriteHeaderSource back before it writes any source, and ForceRestoreAsked
// answers false.
int ParamCount() {
  return 0;
}
std::string ParamStr([[maybe_unused]] int index) {
  return {};
}
void Exec([[maybe_unused]] const std::string& path,
          [[maybe_unused]] const std::string& commandLine) {}
uint16_t DosExitCode() {
  return 0;
}
Date GetDate() {
  return {};
}
Time GetTime() {
  return {};
}
uint16_t DosVersionWord() {
  return 0;
}
bool GetCBreak() {
  return false;
}
void SetCBreak([[maybe_unused]] bool on) {}
// Zero is below the 14000 bytes SaveForeignCode asks for, so it returns without creating VIR-CODE.
uint32_t MaxAvail() {
  return 0;
}
// Leaves the registers as the caller filled them, so BiosSectorIO judges by the carry it passed
// in.
void Intr([[maybe_unused]] uint8_t vector, [[maybe_unused]] machine::Registers& regs) {}
// A status of 0 lies outside 0x50 to 0x59, so DirectSectorIO polls to its limit and fails; read as
// the disk types, 0 withdraws DirectIDE from both disks.
uint8_t InPort([[maybe_unused]] uint16_t port) {
  return 0;
}
void OutPort([[maybe_unused]] uint16_t port, [[maybe_unused]] uint8_t value) {}
uint16_t InPortW([[maybe_unused]] uint16_t port) {
  return 0;
}
void OutPortW([[maybe_unused]] uint16_t port, [[maybe_unused]] uint16_t value) {}
uint8_t Mem([[maybe_unused]] uint16_t segment, [[maybe_unused]] uint16_t offset) {
  return 0;
}
void SetMem([[maybe_unused]] uint16_t segment, [[maybe_unused]] uint16_t offset,
            [[maybe_unused]] uint8_t value) {}
uint16_t MemW([[maybe_unused]] uint16_t segment, [[maybe_unused]] uint16_t offset) {
  return 0;
}
void SetMemW([[maybe_unused]] uint16_t segment, [[maybe_unused]] uint16_t offset,
             [[maybe_unused]] uint16_t value) {}

}  // namespace kestrum::rtl
