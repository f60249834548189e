/*
 * Links the screen units' exit procedures into one chain and returns the units' state to its start
 * values. Each start-up step saves the current rtl::ExitProc and installs its own, so the exits
 * run in reverse: mouse, kit, then whatever stood there before. ResetAllUnits must run before
 * StartUnits, because it drops that chain.
 */
#include "scan/unit_startup.h"

#include "machine/kit/kit.h"
#include "rtl/dos_calls.h"
#include "rtl/files.h"
#include "rtl/halt.h"
#include "rtl/io_result.h"
#include "rtl/kit_access.h"
#include "rtl/run_time.h"
#include "scan/detect.h"
#include "scan/examine.h"
#include "scan/program_state.h"
#include "scan/walk.h"
#include "system/disk_access.h"
#include "system/environment.h"
#include "system/self_integrity.h"
#include "system/timing.h"
#include "ui/input.h"
#include "ui/menu.h"
#include "ui/screen_setup.h"
#include "ui/windows.h"

namespace kestrum {

namespace {

rtl::ExitProcedure SavedKitExit = nullptr;
rtl::ExitProcedure SavedMouseExit = nullptr;

void KitExitProc() {
  // Unhooked before the clean-up, so a stop raised during it moves on to the earlier procedure
  // instead of re-entering this one.
  rtl::ExitProc = SavedKitExit;
  machine::Kit& kit = rtl::TheKit();
  kit.ToneOff();
  kit.SetKitWindow(1, 1, 80, 25);
}

void MouseExitProc() {
  rtl::ExitProc = SavedMouseExit;
  machine::Kit& kit = rtl::TheKit();
  kit.DisableMouseEvents();
  // Mouse events go off either way; only the pointer and driver calls need a mouse.
  if (kit.MousePresent()) {
    kit.HidePointer();
    kit.ResetMouse();
  }
}

}  // namespace

void StartKitUnit() {
  machine::Kit& kit = rtl::TheKit();
  kit.SetKitAttr(0x07);
  kit.SetKitWindow(1, 1, 80, 25);
  // A second start without a reset between would save KitExitProc as its own successor, and the
  // chain would never end.
  SavedKitExit = rtl::ExitProc;
  rtl::ExitProc = KitExitProc;
}

void StartMouseUnit() {
  rtl::TheKit().ResetMouse();
  SavedMouseExit = rtl::ExitProc;
  rtl::ExitProc = MouseExitProc;
}

void StartScreenUnits() {
  StartKitUnit();
  StartMouseUnit();
  InitScreen();
}

void StartUnits() {
  StartScreenUnits();
  SystemStartup();
}

void ResetAllUnits() {
  // The run time first: no exit procedure, code 0, nothing pending.
  rtl::ResetRunTimeState();
  SavedKitExit = nullptr;
  SavedMouseExit = nullptr;

  ResetProgramState();
  ResetScreenState();
  ResetWindowState();
  ResetMenuState();
  ResetEnvironmentState();
  ResetDiskAccessState();
  ResetTimingState();
  ResetSelfIntegrityState();
  ResetWalkState();
  ResetExamineState();
  ResetVirusState();
  ResetInputState();
}

}  // namespace kestrum
