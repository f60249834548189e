// The program file as found at start-up: its path, size and header.
#include "rtl/dos_calls.h"
#include "rtl/files.h"
#include "rtl/io_result.h"
#include "system/self_integrity.h"
#include "system/self_integrity_files.h"
#include "ui/input.h"

namespace kestrum {

void MeasureProgramFile() {
  ActualSize = 0;
  ProgHeader = {};
  ProgPath = self_integrity::FindProgramFile();
  BareName = self_integrity::BareNameOf(ProgPath);
  if (ProgPath.empty()) return;

  // The file carries no extension while it is read, so that a virus watching
  // for opens of programs does not see one.
  const std::string original = rtl::FExpand(ProgPath);
  ProgFileName = self_integrity::HideExtension(original);
  self_integrity::NameGuard guard(ProgFileName, original);
  rtl::Assign(ProgFile, ProgFileName);
  if (self_integrity::OpenWithMode(ProgFile, rtl::kOpenRead)) {
    ProgFileOpened = true;
    ActualSize = rtl::FileSize(ProgFile);
    if (ActualSize < 0) ActualSize = 0;
    self_integrity::ReadHeaderWords(ProgFile, ProgHeader);
    rtl::Close(ProgFile);
  }
  rtl::IoResult();
  guard.Restore();

  const int32_t pages = ExpectedHeader[3], lastPage = ExpectedHeader[2];
  ExpectedSize = lastPage == 0 ? pages * 512 : (pages - 1) * 512 + lastPage;
}

bool ForceRestoreAsked() {
  for (int i = 1; i <= rtl::ParamCount(); ++i) {
    if (UpperString(rtl::ParamStr(i)).find("/FR") != std::string::npos) return true;
  }
  return false;
}

}  // namespace kestrum
