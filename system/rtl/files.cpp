// Seam: filled in by the work that owns files.h.
#include "system/rtl/files.h"

namespace kestrum::rtl {

void Assign([[maybe_unused]] File& f, [[maybe_unused]] const std::string& name) {}
// Leaves f.open unchanged, and that field is what OpenWithMode returns.
void Reset([[maybe_unused]] File& f) {}
void Rewrite([[maybe_unused]] File& f) {}
void Close([[maybe_unused]] File& f) {}
// Stores nothing in the buffer and reports 0 bytes, so ReadHeaderWords yields zeros from its
// cleared buffer and ReadWordAt returns false.
uint32_t BlockRead([[maybe_unused]] File& f, [[maybe_unused]] void* buffer,
                   [[maybe_unused]] uint32_t count) {
  return 0;
}
// A count of 0 means nothing was stored: CheckMemoryThreshold then erases the settings file it has
// just created.
uint32_t BlockWrite([[maybe_unused]] File& f, [[maybe_unused]] const void* buffer,
                    [[maybe_unused]] uint32_t count) {
  return 0;
}
void Seek([[maybe_unused]] File& f, [[maybe_unused]] uint32_t position) {}
uint32_t FilePos([[maybe_unused]] File& f) {
  return 0;
}
// A size of 0 less any positive ExpectedSize is negative, so MoveFileBack returns before opening
// the program file.
int32_t FileSize([[maybe_unused]] File& f) {
  return 0;
}
void Truncate([[maybe_unused]] File& f) {}
uint32_t GetFTime([[maybe_unused]] File& f) {
  return 0;
}
void SetFTime([[maybe_unused]] File& f, [[maybe_unused]] uint32_t stamp) {}
void Assign([[maybe_unused]] TextFile& f, [[maybe_unused]] const std::string& name) {}
void Reset([[maybe_unused]] TextFile& f) {}
void Rewrite([[maybe_unused]] TextFile& f) {}
void Append([[maybe_unused]] TextFile& f) {}
void Close([[maybe_unused]] TextFile& f) {}
void WriteLine([[maybe_unused]] TextFile& f, [[maybe_unused]] const std::string& text) {}
std::string ReadLine([[maybe_unused]] TextFile& f, [[maybe_unused]] size_t maxLength) {
  return {};
}
bool Eof([[maybe_unused]] TextFile& f) {
  return false;
}
void Erase([[maybe_unused]] const std::string& name) {}
// Sets no I/O error, so HideExtension takes the rename as done when none was pending.
void Rename([[maybe_unused]] const std::string& from, [[maybe_unused]] const std::string& to) {}
uint8_t GetFAttr([[maybe_unused]] const std::string& name) {
  return 0;
}
void SetFAttr([[maybe_unused]] const std::string& name, [[maybe_unused]] uint8_t attributes) {}
void ChDir([[maybe_unused]] const std::string& path) {}
// DriveAnswers hands this empty path to ChDir on its way back.
std::string GetDir([[maybe_unused]] uint8_t drive) {
  return {};
}
int64_t DiskFree([[maybe_unused]] uint8_t drive) {
  return 0;
}

}  // namespace kestrum::rtl
