#include "ui/message_box.h"

#include "rtl/integration.h"
#include "ui/input.h"
#include "ui/kit_calls.h"
#include "ui/screen_setup.h"
#include "ui/windows.h"

namespace kestrum {

namespace {
constexpr size_t kMaxMessage = 67;
constexpr int16_t kDefaultTimeoutMs = 1500;
constexpr int16_t kWaitForKeyMs = 5000;
constexpr uint16_t kStepMs = 100;
const std::string kWaitingText = " Waiting for a key ";
}  // namespace

uint16_t TimedMessageAt(const std::string& text, uint8_t x, uint8_t y, uint8_t frameFore,
                        uint8_t textFore, uint8_t back, int16_t timeoutMs) {
  const std::string message = text.substr(0, kMaxMessage);
  const int length = static_cast<int>(message.size());
  uint16_t result = 0xFFFF;
  FlushInput();
  if (timeoutMs == 0) timeoutMs = kDefaultTimeoutMs;

  // With five windows already open the stack refuses the box's window. The
  // box is then not shown at all and nothing is waited for: drawing it would
  // leave it on the screen for good, and the CloseWindows below would take
  // away a window that belongs to the caller.
  if (WindowDepth >= 5) return result;

  const auto right = static_cast<uint8_t>(x + length + 1);
  OpenWindow(frameFore, back, x, y, right, y);
  DrawShadow(ColBlack, x, y, right, y);
  WriteAt(static_cast<uint8_t>(x + 1), y, message, textFore, back);
  rtl::NoteMessageShown(y, message);
  const uint8_t frameBack = static_cast<uint8_t>(back % 15);

  if (timeoutMs >= kWaitForKeyMs) {
    // Rounded down, also for messages shorter than the waiting text.
    const int offset = (length - static_cast<int>(kWaitingText.size()));
    const int start = x + 2 + (offset >= 0 ? offset / 2 : -((-offset + 1) / 2));
    WriteAt(static_cast<uint8_t>(start), static_cast<uint8_t>(y + 1), kWaitingText, frameFore,
            frameBack);
    result = GetKeyOrClick();
  } else {
    for (int steps = 1;; ++steps) {
      WaitMs(kStepMs);
      if (KeyWaiting() || ClickWaiting()) {
        result = GetKeyOrClick();
        break;
      }
      if (kStepMs * steps > timeoutMs) break;
    }
  }
  CloseWindows(1);
  FlushInput();
  return result;
}

uint16_t TimedMessage(const std::string& text, uint8_t y, uint8_t frameFore, uint8_t textFore,
                      uint8_t back, int16_t timeoutMs) {
  const std::string message = text.substr(0, kMaxMessage);
  const auto x = static_cast<uint8_t>(40 - static_cast<int>(message.size()) / 2);
  return TimedMessageAt(message, x, y, frameFore, textFore, back, timeoutMs);
}

}  // namespace kestrum
