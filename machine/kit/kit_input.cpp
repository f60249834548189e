// The kit's keyboard and mouse: codes from the BIOS keyboard buffer, clicks
// assembled from the mouse driver's events.
#include "machine/core/memory.h"
#include "machine/input/input_hub.h"
#include "machine/input/mouse.h"
#include "machine/kit/kit.h"
#include "machine/video/video.h"

namespace machine {

uint16_t Kit::ClickCode(uint8_t buttons) {
  switch (buttons & 0x07) {
    case mouse_button::kLeft:
      return mouse_code::kLeft;
    case mouse_button::kRight:
      return mouse_code::kRight;
    case mouse_button::kLeft | mouse_button::kRight:
      return mouse_code::kLeftRight;
    case mouse_button::kMiddle:
      return mouse_code::kMiddle;
    case mouse_button::kLeft | mouse_button::kMiddle:
      return mouse_code::kLeftMiddle;
    case mouse_button::kRight | mouse_button::kMiddle:
      return mouse_code::kRightMiddle;
    case mouse_button::kLeft | mouse_button::kRight | mouse_button::kMiddle:
      return mouse_code::kAll;
    default:
      return 0;
  }
}

uint16_t Kit::GetKeyOrClick() {
  keyChecked_ = false;
  for (;;) {
    uint16_t code = 0;
    bool got = parts_.memory.PopKey(code);
    if (!got && pendingClick_ != 0) {
      code = pendingClick_;
      pendingClick_ = 0;
      got = true;
    }
    if (got) {
      if (answerWatcher_) answerWatcher_(code);
      return code;
    }
    parts_.input.WaitForEvent();
  }
}

bool Kit::KeyWaiting() {
  parts_.input.Poll();
  parts_.video.Tick();
  keyChecked_ = true;
  uint16_t code = 0;
  return parts_.memory.PeekKey(code);
}

// "KeyWaiting or ClickWaiting" is one check for input, not two: the click
// test right after a key test reads what that poll delivered, so that a
// scripted "~ACTION@N" counts the program's checks.
bool Kit::ClickWaiting() {
  if (!keyChecked_) {
    parts_.input.Poll();
    parts_.video.Tick();
  }
  keyChecked_ = false;
  if (!mousePresent_ || !eventsOn_) return false;
  return parts_.mouse.Buttons() != 0 || heldButtons_ != 0 || pendingClick_ != 0;
}

// The handler may run at any moment: it only records. A click is the union
// of the buttons held between the first press and the moment all are up.
void Kit::OnMouseEvent(uint8_t buttons) {
  heldButtons_ = static_cast<uint8_t>(heldButtons_ | (buttons & 0x07));
  if ((buttons & 0x07) == 0 && heldButtons_ != 0) {
    pendingClick_ = ClickCode(heldButtons_);
    heldButtons_ = 0;
  }
}

void Kit::ResetMouse() {
  mousePresent_ = parts_.mouse.Reset();
  pointerShown_ = false;
  eventsOn_ = false;
  heldButtons_ = 0;
  pendingClick_ = 0;
}

void Kit::EnableMouseEvents() {
  if (!mousePresent_) return;
  eventsOn_ = true;
  heldButtons_ = parts_.mouse.Buttons();
  pendingClick_ = 0;
  parts_.mouse.SetEventHandler(
      [this](uint16_t, uint8_t buttons, int, int) { OnMouseEvent(buttons); });
}

void Kit::DisableMouseEvents() {
  parts_.mouse.ClearEventHandler();
  eventsOn_ = false;
  heldButtons_ = 0;
  pendingClick_ = 0;
}

void Kit::ShowPointer() {
  if (mousePresent_) pointerShown_ = true;
}

void Kit::HidePointer() {
  if (mousePresent_) pointerShown_ = false;
}

bool Kit::PointerInBox(int x1, int y1, int x2, int y2) {
  const int column = parts_.mouse.Column();
  const int row = parts_.mouse.Row();
  return column >= x1 && column <= x2 && row >= y1 && row <= y2;
}

int Kit::PointerRow() {
  return parts_.mouse.Row();
}

}  // namespace machine
