// Seam: filled in by the work that owns screen_setup.h.
#include "ui/screen_setup.h"

namespace kestrum {

void InitScreen() {}
void ScreenExitProc() {}
void SetColourScheme() {}
void SaveCursorShape() {}
void CursorOff() {}
void CursorOn() {}
void SaveKeyBuffer() {}
void RestoreKeyBuffer() {}
void BreakBeep() {}
void ResetScreenState() {}

}  // namespace kestrum
