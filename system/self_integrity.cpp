// Seam: filled in by the work that owns self_integrity.h.
#include "system/self_integrity.h"

namespace kestrum {

void WriteHeaderSource() {}
void FillExpectedHeader() {}
void MeasureProgramFile() {}
bool ForceRestoreAsked() {
  return false;
}
void CheckSelf([[maybe_unused]] bool HaltAfter) {}
void SaveForeignCode([[maybe_unused]] bool appended) {}
void MoveFileBack() {}
bool ScanMemoryForVirus() {
  return false;
}
void ResetSelfIntegrityState() {}

}  // namespace kestrum
