#include "scan/pass_loop.h"

#include "machine/kit/kit.h"
#include "rtl/files.h"
#include "rtl/halt.h"
#include "rtl/integration.h"
#include "rtl/io_result.h"
#include "scan/handoff.h"
#include "scan/program_body.h"
#include "scan/program_state.h"
#include "scan/report.h"
#include "scan/select_target.h"
#include "scan/walk.h"
#include "system/disk_access.h"
#include "system/environment.h"
#include "system/timing.h"
#include "ui/input.h"
#include "ui/kit_calls.h"
#include "ui/screen_setup.h"
#include "ui/windows.h"

#include "scan/detect.h"

namespace kestrum {

namespace {

bool IsDisketteLetter(char letter) {
  const char upper = UpCaseLetter(letter);
  return upper == 'A' || upper == 'B';
}

bool HandoffAt(uint8_t stage) {
  return AutoHandoff && HandoffStage == stage && !TargetRoot.empty() &&
         UpCaseLetter(TargetRoot[0]) == 'C';
}

void RunOnePass() {
  SetKitWindow(5, 8, 77, 23);
  SetTextColours(WorkFore, WorkBack);
  ClearKitWindow();
  ReportOpened = false;
  AskEach = true;
  ProbeDrive(TargetDrive);

  // A target that vanished or turned out unreachable ends the program quietly.
  if (IsNetworkSystemDir(TargetPath)) rtl::Halt(0);
  rtl::ChDir(TargetPath);
  if (rtl::IoResult() != 0) rtl::Halt(0);

  SetKitWindow(5, 10, 77, 23);
  SetTextColours(WorkFore, WorkBack);
  ClearKitWindow();
  rtl::FileOpenMode = rtl::kOpenRead;
  WriteCentredAt(24, " Press space bar to pause, Esc to Quit! ", HintFore, TextBack);

  if (!VirusActive && TargetPath.size() == 3) {
    ProbeDrive(UpCaseLetter(TargetPath[0]));
    if (!TopOnly && !DriveSubst && !DriveRemote && !MaskMode) CountFiles(TargetPath);
    if (FilesToProcess != 0) DrawProgress();
  }
  MarkStartTime();
  rtl::NoteWalkBegins(TargetPath);
  WalkTree(TargetPath);
  rtl::NotePassEnded(FilesProcessed, InfectedCount);
  if (HandoffAt(2)) CleanBootHandoff();

  // The target drive keeps the target as its current directory; the program
  // itself goes back to where it started.
  rtl::ChDir(TargetPath);
  rtl::ChDir(StartDir);
  (void)rtl::IoResult();
  TargetPath = WithBackslash(TargetPath);
}

// Asks for a further diskette; true when the user wants one.
bool AnotherDiskette() {
  ResetDisk(static_cast<uint8_t>(UpCaseLetter(TargetDrive) - 'A'));
  SoundRise();
  OpenCentredWindow("Another Diskette [Yes/No]?", 21, 21, ColLightMagenta, ColMagenta);
  WriteCentredAt(21, "Another Diskette [Yes/No]?", 15, ColMagenta);
  rtl::NoteMessageShown(21, "Another Diskette [Yes/No]?");
  const uint16_t code = GetKeyOrClick();
  CloseWindows(WindowDepth);
  return UpCaseLetter(static_cast<char>(code & 0xFF)) == 'Y' || code == machine::mouse_code::kLeft;
}

}  // namespace

void RunPasses() {
  for (;;) {
    RunOnePass();
    if (!IsDisketteLetter(TargetDrive) || VirusActive) break;
    // Yes: the operator has put in the next diskette (or left the drive
    // empty, which the diskette test refuses).
    if (!AnotherDiskette()) break;
    SelectTarget();
    ExpectedFree = TargetDriveFree();
  }
  if (VirusActive) {
    rtl::NoteAlarm(rtl::Alarm::kVirusActive);
    LongNotice(" The virus is still ACTIVE. Reboot! ");
  }
  rtl::Halt(0);
}

}  // namespace kestrum
