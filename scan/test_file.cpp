// The test of one file: opened read-only, 30 header bytes, the file kind, and
// the virus test for COM-like programs.
#include <string>

#include "rtl/files.h"
#include "rtl/io_result.h"
#include "scan/detect.h"
#include "scan/examine.h"
#include "scan/program_state.h"
#include "scan/report.h"
#include "scan/walk.h"
#include "ui/input.h"

namespace kestrum {

void TestFile() {
  Outcome = " and cannot be restored.";
  if (CurrentEntry == nullptr || CurrentEntry->size < 100) return;
  const std::string name = CurrentEntry->name;

  // The walk only ever reads: the open is read-only whatever mode a caller left.
  const uint8_t savedMode = rtl::FileOpenMode;
  rtl::FileOpenMode = rtl::kOpenRead;
  rtl::Assign(WorkFile, name);
  rtl::Reset(WorkFile);
  rtl::FileOpenMode = savedMode;
  // A header that cannot be read stays zero and so classifies nothing as a
  // program by its first bytes.
  FileHeader.fill(0);
  if (WorkFile.open) rtl::BlockRead(WorkFile, FileHeader.data(), 30);

  if ((FileHeader[0] == 'M' && FileHeader[1] == 'Z') ||
      (FileHeader[0] == 'Z' && FileHeader[1] == 'M')) {
    FileKind = kExeFile;
  } else if (UpperString(name).find(".COM") != std::string::npos) {
    FileKind = kComLike;
  } else if (InComFirstBytes(FileHeader[0])) {
    FileKind = kComLike;
  } else {
    FileKind = kOtherFile;
  }

  Infected = false;
  if (FileKind == kComLike) DetectVirus();
  if (Infected) OpenReport();
  if (WorkFile.open) rtl::Close(WorkFile);
  PollKeys();
  rtl::IoResult();
}

}  // namespace kestrum
