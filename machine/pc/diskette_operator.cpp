/*
 * Changes the diskette when a Yes answer meets the question on screen, provided a diskette drive
 * was reset before; otherwise it does nothing.
 */
#include "machine/pc/diskette_operator.h"

#include <string>
#include <string_view>

#include "machine/kit/kit.h"
#include "machine/pc/disk_system.h"
#include "machine/video/video.h"

namespace machine {

namespace {

constexpr std::string_view kQuestion = "Another Diskette [Yes/No]?";

bool IsYes(uint16_t code) {
  // The low byte of a key code is its character, so 1559h counts as 'Y'; the mouse code is
  // compared whole.
  const char ch = static_cast<char>(code & 0xFF);
  return ch == 'Y' || ch == 'y' || code == mouse_code::kLeft;
}

}  // namespace

void DisketteOperator::Answer(uint16_t code) {
  if (!IsYes(code)) return;
  const char drive = disks_.LastResetDiskette();
  if (drive == 0 || video_.ScreenText().find(kQuestion) == std::string::npos) return;
  disks_.NextDiskette(drive);
}

}  // namespace machine
