// The unit's start-up step and its exit procedure.
#include "ui/screen_setup.h"

#include <string>

#include "rtl/dos_calls.h"
#include "rtl/files.h"
#include "rtl/halt.h"
#include "ui/kit_calls.h"
#include "ui/menu.h"
#include "ui/windows.h"

namespace kestrum {

namespace {
rtl::ExitProcedure SavedExitProc = nullptr;
bool SavedBreakCheck = false;
rtl::InterruptHandler SavedInt1B;

// Asks the DOS multiplex interrupt whether SHARE is installed; FFh in AL means it is.
bool FileSharingResident() {
  rtl::Registers regs;
  regs.ax = 0x1000;
  rtl::Intr(0x2F, regs);
  return regs.al() == 0xFF;
}
}  // namespace

// The order matters. The exit procedure, break setting and vector found at start are saved before
// being replaced, and ScreenBase is set before SaveScreen, which copies from that segment.
void InitScreen() {
  SavedExitProc = rtl::ExitProc;
  rtl::ExitProc = ScreenExitProc;

  SavedBreakCheck = rtl::GetCBreak();
  rtl::SetCBreak(false);

  SavedInt1B = rtl::GetIntVec(0x1B);
  rtl::SetIntVec(0x1B, [](rtl::Registers&) { BreakBeep(); });

  SaveKeyBuffer();

  ClearScreenSlots();
  for (size_t level = 1; level < MenuChoices.size(); ++level) MenuChoices[level] = 1;

  // Mode 7 is the monochrome text mode with its memory at B000h; the colour text modes use B800h.
  ScreenBase = VideoMode() == 7 ? 0xB000 : 0xB800;
  SetColourScheme();
  SaveCursorShape();
  SaveScreen(1);

  if (MousePresent()) {
    ResetMouse();
    EnableMouseEvents();
  }
  InitWindowStack();
  BlankLine = std::string(80, ' ');

  if (FileSharingResident()) rtl::FileOpenMode = rtl::kOpenReadWriteDenyNone;
  // Taken after the sharing check, so the exit procedure puts back the deny-none mode if SHARE was
  // found.
  StartFileMode = rtl::FileOpenMode;
}

void ScreenExitProc() {
  rtl::SetIntVec(0x1B, SavedInt1B);
  rtl::SetCBreak(SavedBreakCheck);

  SetTextColours(7, 0);
  SetKitAttr(0x07);
  CursorOn();

  // The bottom line keeps its characters and turns light grey on black.
  std::string bottom(80, ' ');
  for (uint8_t x = 1; x <= 80; ++x) {
    // The cell word carries the character in its high byte, so the shift drops the old colour.
    bottom[x - 1] = static_cast<char>(ReadScreenCell(25, x) >> 8);
  }
  WriteAt(1, 25, bottom, 7, 0);

  if (MousePresent()) {
    HidePointer();
    DisableMouseEvents();
  }
  if (AbnormalEnd) rtl::ExitLevel = 1;
  rtl::FileOpenMode = StartFileMode;
  rtl::ExitProc = SavedExitProc;
  RestoreKeyBuffer();
}

// Only forgets the saved handlers without reinstalling them, so after InitScreen the exit
// procedure has to run before this.
void ResetScreenState() {
  SetColourColumn(false);  // the load-time values are the colour column
  ScreenBase = 0xB800;
  BlankLine.clear();
  AbnormalEnd = false;
  StartFileMode = 2;
  SavedExitProc = nullptr;
  SavedBreakCheck = false;
  SavedInt1B = nullptr;
  ResetCursorState();
  ResetKeyBufferState();
}

}  // namespace kestrum
