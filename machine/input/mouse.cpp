/*
 * Keeps the pointer and button state, and tells the one registered handler about changes as INT
 * 33h event bits.
 */
#include "machine/input/mouse.h"

namespace machine {

Mouse::Mouse(bool present) : present_(present) {}

bool Mouse::Reset() {
  buttons_ = 0;
  handler_ = nullptr;
  return present_;
}

void Mouse::Move(int column, int row) {
  if (column == column_ && row == row_) return;
  column_ = column;
  row_ = row;
  Notify(0x01);
}

void Mouse::SetButtons(uint8_t buttons) {
  uint16_t mask = 0;
  const uint8_t pressed = static_cast<uint8_t>(buttons & ~buttons_);
  const uint8_t released = static_cast<uint8_t>(buttons_ & ~buttons);
  if (pressed & mouse_button::kLeft) mask |= 0x02;
  if (released & mouse_button::kLeft) mask |= 0x04;
  if (pressed & mouse_button::kRight) mask |= 0x08;
  if (released & mouse_button::kRight) mask |= 0x10;
  if (pressed & mouse_button::kMiddle) mask |= 0x20;
  if (released & mouse_button::kMiddle) mask |= 0x40;
  // Stored before Notify, so the handler receives the new state: going from left (1) to left and
  // right (3) gives pressed 2, mask 08h and buttons 3.
  buttons_ = buttons;
  if (mask) Notify(mask);
}

void Mouse::Notify(uint16_t eventMask) {
  if (present_ && handler_) handler_(eventMask, buttons_, column_, row_);
}

}  // namespace machine
