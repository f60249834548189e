// The piggyback test: free space of the target drive that vanished beyond
// what the report itself took means something rides along on the scan.
#include "rtl/halt.h"
#include "rtl/integration.h"
#include "rtl/io_result.h"
#include "scan/examine.h"
#include "scan/program_body.h"
#include "scan/program_state.h"
#include "scan/report.h"
#include "ui/input.h"

namespace kestrum {

void PiggybackCheck() {
  const int32_t freeBytes = TargetDriveFree();
  if (rtl::IoResult() != 0) return;
  if (WriteProtected) return;
  // A query DOS rejects gives -1, below any expected value: the alarm fires.
  if (freeBytes < ExpectedFree) {
    TwoToneBeep();
    ConsoleLine("");
    ConsoleLine("Caution! Piggybacking detected, search halted!");
    rtl::NoteAlarm(rtl::Alarm::kPiggyback);
    rtl::Halt(1);
  }
}

}  // namespace kestrum
