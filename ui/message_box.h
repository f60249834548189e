#pragma once
// A one-line message in a framed, shadowed box that closes after a time-out,
// or waits for a key (" Waiting for a key ") from 5000 ms up.
#include <cstdint>
#include <string>

namespace kestrum {

uint16_t TimedMessageAt(const std::string& text, uint8_t x, uint8_t y, uint8_t frameFore,
                        uint8_t textFore, uint8_t back, int16_t timeoutMs);
uint16_t TimedMessage(const std::string& text, uint8_t y, uint8_t frameFore, uint8_t textFore,
                      uint8_t back, int16_t timeoutMs);

}  // namespace kestrum
