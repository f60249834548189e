// Seam: filled in by the work that owns environment.h.
#include "system/environment.h"

namespace kestrum {

void SystemStartup() {}
void FindLastDrive() {}
bool DriveAnswers([[maybe_unused]] char letter) {
  return false;
}
bool ProbeDrive([[maybe_unused]] char letter) {
  return false;
}
bool IsNetworkSystemDir([[maybe_unused]] const std::string& path) {
  return false;
}
void CheckMemoryThreshold() {}
bool VsafeResident() {
  return false;
}
void ResetEnvironmentState() {}

}  // namespace kestrum
