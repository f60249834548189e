/*
 * Gives the shared scan state its start values again between runs. The hand-off settings are
 * cleared too, so RunKestrum sets them from the installed data only after its resets.
 */
#include "scan/program_state.h"

namespace kestrum {

void ResetProgramState() {
  TargetPath.clear();
  TargetDrive = '\0';
  TargetRoot.clear();
  ReportDir.clear();
  StartDir.clear();
  FileMask.clear();
  MaskMode = ExecOnly = TopOnly = RemoveMode = NoReport = WriteProtected = VirusActive = false;
  FilesToProcess = 0;
  FilesProcessed = 0;
  InfectedCount = 0;
  ExpectedFree = 0;
  ReportOpened = false;
  BaitSize = 0;
  AutoHandoff = false;
  HandoffStage = 0;
  SavedExitProc = nullptr;
  ReportFile = rtl::TextFile{};
  CurrentDir.clear();
  CurrentPath.clear();
  VirusName.clear();
}

}  // namespace kestrum
