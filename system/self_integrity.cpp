/*
 * Locates, opens and decodes the program file for the self-integrity steps, and renames it while
 * they work on it. BareName must be set from BareNameOf before HideExtension runs, and NameGuard
 * puts the original name back afterwards. Header words count from 1, so slot 0 is left alone here.
 */
#include "system/self_integrity.h"

#include "rtl/dos_calls.h"
#include "rtl/io_result.h"
#include "system/self_integrity_files.h"

namespace kestrum {

namespace self_integrity {

std::string FindProgramFile() {
  return rtl::FSearch(rtl::ParamStr(0), rtl::GetEnv("PATH")).substr(0, 79);
}

// Cuts the three extension letters but keeps the dot, so C:\KESTRUM.EXE loses only its EXE.
std::string BareNameOf(const std::string& path) {
  const std::string full = rtl::FExpand(path);
  return full.size() > 3 ? full.substr(0, full.size() - 3) : std::string();
}

// The mode is a global, so the old value is put back for later opens; an error from Reset is left
// pending for the caller.
bool OpenWithMode(rtl::File& f, uint8_t mode) {
  const uint8_t saved = rtl::FileOpenMode;
  rtl::FileOpenMode = mode;
  rtl::Reset(f);
  rtl::FileOpenMode = saved;
  return f.open;
}

// Reads from the current position, so the file must be freshly opened. Bytes 4D 5A become word
// 0x5A4D, and words a short read does not reach are 0.
template <size_t N>
void ReadHeaderWords(rtl::File& f, std::array<uint16_t, N>& words) {
  static_assert(N >= 15);
  std::array<uint8_t, 28> bytes{};
  rtl::BlockRead(f, bytes.data(), bytes.size());
  for (size_t i = 0; i < 14; ++i)
    words[i + 1] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
}
template void ReadHeaderWords(rtl::File&, std::array<uint16_t, 15>&);
template void ReadHeaderWords(rtl::File&, std::array<uint16_t, 16>&);

bool ReadWordAt(rtl::File& f, int64_t offset, uint16_t& word) {
  word = 0;
  if (offset < 0 || offset > 0x7FFFFFFF) return false;
  rtl::Seek(f, static_cast<uint32_t>(offset));
  uint8_t bytes[2] = {};
  if (rtl::BlockRead(f, bytes, 2) != 2) return false;
  word = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  return true;
}

std::array<uint8_t, 28> HeaderBytes(const std::array<uint16_t, 15>& words) {
  std::array<uint8_t, 28> bytes{};
  for (size_t i = 0; i < 14; ++i) {
    bytes[2 * i] = static_cast<uint8_t>(words[i + 1] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(words[i + 1] >> 8);
  }
  return bytes;
}

std::string HideExtension(const std::string& original) {
  if (original.empty() || BareName.empty()) return original;
  rtl::Rename(original, BareName);
  return rtl::IoResult() == 0 ? BareName : original;
}

// Marked as done before the rename, so a second call does nothing even if the rename failed.
void NameGuard::Restore() {
  if (restored_) return;
  restored_ = true;
  if (current_.empty() || original_.empty() || current_ == original_) return;
  rtl::Rename(current_, original_);
  rtl::IoResult();
}

}  // namespace self_integrity

// Clears ExpectedHeader too, so FillExpectedHeader has to run before MeasureProgramFile works out
// ExpectedSize again.
void ResetSelfIntegrityState() {
  ExpectedHeader = {};
  ProgHeader = {};
  ProgPath.clear();
  ActualSize = 0;
  ExpectedSize = 0;
  ProgFileOpened = false;
  ForceRestore = false;
  ProgFile = rtl::File{};
  BareName.clear();
  ProgFileName.clear();
}

}  // namespace kestrum
