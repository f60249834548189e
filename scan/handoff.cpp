#include "scan/handoff.h"

#include <string>

#include "rtl/dos_calls.h"
#include "rtl/files.h"
#include "rtl/io_result.h"
#include "scan/program_state.h"
#include "ui/input.h"

namespace kestrum {

namespace {

const std::string kConfigSys = "C:\\CONFIG.SYS";
// The machine's own CONFIG.SYS while it is put aside: the extension's first
// letter replaced by the byte EBh.
const std::string kPutAside = std::string("C:\\CONFIG.") + '\xEB' + "YS";
constexpr uint8_t kArchiveOnly = 0x20;

std::string ExpandedUpper(const std::string& path) {
  return UpperString(rtl::FExpand(path));
}

// Opens a file only to learn that it is there. Read-only opens, so that a
// read-only CONFIG.SYS counts as present.
bool FileThere(const std::string& path) {
  const uint8_t savedMode = rtl::FileOpenMode;
  rtl::FileOpenMode = rtl::kOpenRead;
  rtl::File f;
  rtl::Assign(f, path);
  rtl::Reset(f);
  const bool there = rtl::IoResult() == 0 && f.open;
  if (f.open) rtl::Close(f);
  rtl::IoResult();
  rtl::FileOpenMode = savedMode;
  return there;
}

// The hand-off path, and whether it names a file a search found: an empty
// search result would expand to the current directory, which may well be a
// folder called HALDOR, and a folder must never become the shell.
std::string FindHandoffPath(bool& found) {
  found = false;
  if (HandoffStage == 3) return rtl::GetDir(0);
  std::string path = rtl::FSearch("HALDOR.EXE", rtl::GetEnv("PATH"));
  if (path.empty()) path = rtl::FSearch("HALDOR.EXE", StartDir);
  found = !path.empty();
  return ExpandedUpper(path).substr(0, 255);
}

void HandOver(const std::string& handoffPath) {
  if (!FileThere(kConfigSys)) return;
  rtl::SetFAttr(kConfigSys, kArchiveOnly);
  rtl::IoResult();
  rtl::Rename(kConfigSys, kPutAside);
  // A put-aside file from an earlier hand-off blocks the rename: the
  // machine's CONFIG.SYS is never overwritten.
  if (rtl::IoResult() != 0) return;

  const std::string contents = "SHELL=" + handoffPath + " C:/M3 AUTO\r\n\x1A";
  rtl::File f;
  rtl::Assign(f, kConfigSys);
  rtl::Rewrite(f);
  const bool created = rtl::IoResult() == 0 && f.open;
  if (created) {
    rtl::BlockWrite(f, contents.data(), static_cast<uint32_t>(contents.size()));
    rtl::Close(f);
  }
  if (!created || rtl::IoResult() != 0) {
    // A hand-off file that could not be written whole would leave the next
    // boot with a broken CONFIG.SYS: the machine's own file goes back instead.
    rtl::Erase(kConfigSys);
    rtl::IoResult();
    rtl::Rename(kPutAside, kConfigSys);
  }
}

void Restore() {
  if (!FileThere(kPutAside)) return;
  rtl::SetFAttr(kPutAside, kArchiveOnly);
  rtl::IoResult();
  rtl::SetFAttr(kConfigSys, kArchiveOnly);
  rtl::IoResult();
  rtl::Erase(kConfigSys);
  rtl::IoResult();
  rtl::Rename(kPutAside, kConfigSys);
}

}  // namespace

void CleanBootHandoff() {
  bool haldorFound = false;
  const std::string handoffPath = FindHandoffPath(haldorFound);
  const char drive = handoffPath.empty() ? '\0' : UpCaseLetter(handoffPath[0]);
  const bool onC = drive == 'C';
  if (HandoffStage == 3) {
    if (onC) Restore();
  } else if (HandoffStage == 2 && onC && haldorFound) {
    HandOver(handoffPath);
  }
  // Stage 1 only searches. Every error of the hand-off is passed over.
  rtl::IoResult();
  rtl::DosError = 0;
}

}  // namespace kestrum
