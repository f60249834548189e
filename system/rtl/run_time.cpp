/*
 * Restores the run time's globals by assignment, and clears the pending I/O result by reading it.
 */
#include "system/rtl/run_time.h"

#include "system/rtl/dos_calls.h"
#include "system/rtl/files.h"
#include "system/rtl/halt.h"
#include "system/rtl/io_result.h"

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
