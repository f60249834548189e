// Seam: filled in by the work that owns message_box.h.
#include "ui/message_box.h"

namespace kestrum {

uint16_t TimedMessageAt([[maybe_unused]] const std::string& text, [[maybe_unused]] uint8_t x,
                        [[maybe_unused]] uint8_t y, [[maybe_unused]] uint8_t frameFore,
                        [[maybe_unused]] uint8_t textFore, [[maybe_unused]] uint8_t back,
                        [[maybe_unused]] int16_t timeoutMs) {
  return 0;
}
uint16_t TimedMessage([[maybe_unused]] const std::string& text, [[maybe_unused]] uint8_t y,
                      [[maybe_unused]] uint8_t frameFore, [[maybe_unused]] uint8_t textFore,
                      [[maybe_unused]] uint8_t back, [[maybe_unused]] int16_t timeoutMs) {
  return 0;
}

}  // namespace kestrum
