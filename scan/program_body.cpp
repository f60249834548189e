#include "scan/program_body.h"

#include "rtl/files.h"
#include "rtl/halt.h"
#include "scan/bait.h"
#include "scan/examine.h"
#include "scan/handoff.h"
#include "scan/initial_data.h"
#include "scan/pass_loop.h"
#include "scan/program_state.h"
#include "scan/select_target.h"
#include "scan/unit_startup.h"
#include "system/environment.h"
#include "system/self_integrity.h"
#include "ui/input.h"
#include "ui/kit_calls.h"
#include "ui/screen_setup.h"
#include "ui/windows.h"

namespace kestrum {

namespace {

// The units start in their fixed order; each one that needs clean-up puts its
// exit procedure in front of the ones installed before it.
void RunUnits() {
  StartUnits();
  ProgramBody();
}

}  // namespace

int RunKestrum() {
  ResetAllUnits();
  // The hand-off bytes belong to the program's initial data.
  AutoHandoff = InstalledHandoff != 0;
  HandoffStage = InstalledHandoff;
  return rtl::RunProgram(&RunUnits);
}

void CheckOwnFile() {
  TextFore = 0;
  TextBack = 0;
  WriteHeaderSource();
  FillExpectedHeader();
  MeasureProgramFile();
  CheckSelf(false);
}

void ProgramBody() {
  CursorOff();
  SavedExitProc = rtl::ExitProc;
  rtl::ExitProc = ScanExitProc;
  CheckOwnFile();

  WriteAt(1, 1, BlankLine, 0, 0);
  WriteAt(1, 25, BlankLine, 0, 0);
  DrawPanel(1, 2, 80, 24, ColLightBlue, WorkBack);
  ShowBanner();
  SetKitWindow(5, 9, 77, 23);
  StartDir = rtl::GetDir(0);

  CheckMemoryThreshold();
  RemoveMode = false;
  Infected = false;
  SelectTarget();

  if (RemoveMode && UnderOS2) {
    LongNotice("Not allowed under OS/2. Reboot from DOS and retry!");
    rtl::Halt(0);
  }
  if (AutoHandoff && (HandoffStage == 1 || HandoffStage == 3) && !TargetRoot.empty() &&
      UpCaseLetter(TargetRoot[0]) == 'C') {
    CleanBootHandoff();
  }
  BaitTest();
  RunPasses();
}

}  // namespace kestrum
