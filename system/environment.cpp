/*
 * Puts the shared start-up findings back to the empty values they hold before the checks run.
 */
#include "system/environment.h"

namespace kestrum {

void ResetEnvironmentState() {
  DosVersion = 0;
  UnderOS2 = false;
  LastDrive = '\0';
  StartYear = StartMonth = StartDay = StartWeekday = 0;
  AtClassMachine = false;
  WindowsRunning = false;
  HomeDir.clear();
  IniPath.clear();
  DriveRemote = false;
  DriveSubst = false;
}

}  // namespace kestrum
