/*
 * Puts the run time's shared variables back to their start values; IoResult and DosExitCode are
 * called because reading clears them.
 */
#include "rtl/run_time.h"

#include "rtl/dos_calls.h"
#include "rtl/files.h"
#include "rtl/halt.h"
#include "rtl/io_result.h"

namespace kestrum::rtl {

void ResetRunTimeState() {
  ExitProc = nullptr;
  ExitLevel = 0;
  (void)IoResult();
  DosError = 0;
  (void)DosExitCode();
  FileOpenMode = kOpenReadWrite;
}

}  // namespace kestrum::rtl
