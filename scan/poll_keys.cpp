// The poll during the count and the walk: Enter abandons the count, Esc quits,
// the space bar pauses.
#include "rtl/files.h"
#include "rtl/halt.h"
#include "rtl/integration.h"
#include "rtl/io_result.h"
#include "scan/program_state.h"
#include "scan/walk.h"
#include "ui/input.h"
#include "ui/key_codes.h"
#include "ui/message_box.h"
#include "ui/screen_setup.h"
#include "ui/windows.h"

namespace kestrum {

namespace {

void Pause() {
  // Inside the pause Esc and the right button only resume; the left button
  // does not end it.
  for (;;) {
    KeyCode = TimedMessage("Program paused! Press space bar to resume.", 20, ColLightCyan, 15,
                           ColCyan, 5000);
    const uint8_t ch = UpCaseLetter(static_cast<uint8_t>(KeyCode & 0xFF));
    const uint8_t high = static_cast<uint8_t>(KeyCode >> 8);
    if (ch == 0x1B || ch == 0x20 || high == 0xEC || high == 0xEE) return;
  }
}

}  // namespace

void PollKeys() {
  KeyCode = 0;
  if (KeyWaiting() || ClickWaiting()) KeyCode = GetKeyOrClick();
  switch (KeyCode) {
    case key::kEnter:
    case key::kLeftClick:
      FilesToProcess = 0xFFFF;
      break;
    case key::kEsc:
    case key::kRightClick:
      rtl::NoteWalkQuit(rtl::Quit::kEsc);
      ClearCurrentLine();
      rtl::ChDir(TargetPath);
      rtl::IoResult();
      rtl::ChDir(StartDir);
      rtl::IoResult();
      rtl::Halt(1);
    case key::kSpace:
    case key::kMiddleClick:
      Pause();
      break;
    default:
      break;
  }
}

}  // namespace kestrum
