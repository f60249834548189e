#include "rtl/files.h"
#include "rtl/halt.h"
#include "rtl/integration.h"
#include "rtl/io_result.h"
#include "scan/program_body.h"
#include "scan/program_state.h"
#include "scan/report.h"
#include "system/disk_access.h"
#include "ui/input.h"
#include "ui/kit_calls.h"

namespace kestrum {

void ScanExitProc() {
  // The rest of the chain is put back first, so that it still runs when a
  // stop is issued from inside this procedure (a Quit in the viewer, say).
  rtl::ExitProc = SavedExitProc;

  const char drive = UpCaseLetter(TargetDrive);
  if (drive == 'A' || drive == 'B') ResetDisk(static_cast<uint8_t>(drive - 'A'));
  ShowSummary();
  (void)rtl::IoResult();
  rtl::NoteRunEnds(FilesProcessed, InfectedCount);
  if (InfectedCount > 0 && !NoReport) {
    const char key =
        UpCaseLetter(static_cast<char>(LongNotice("Show the report now [Y/N]?") & 0xFF));
    if (key == '\r' || key == 'Y') ViewReport();
    (void)rtl::IoResult();
  }
  // Before the target was settled both paths may be empty; those changes
  // fail, and the failure is dropped with every other one of this procedure.
  rtl::ChDir(TargetPath);
  (void)rtl::IoResult();
  rtl::ChDir(StartDir);
  (void)rtl::IoResult();
  SetKitWindow(1, 1, 80, 25);
  MoveCursor(1, 24);
}

void TellCountsOfAStoppedRun() {
  rtl::NoteRunEnds(FilesProcessed, InfectedCount);
}

}  // namespace kestrum
