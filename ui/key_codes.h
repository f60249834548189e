#pragma once
// The keys and mouse clicks the program answers to, by name: key codes as
// the BIOS reports them (scan code x 256 + character) and the kit's codes of
// mouse clicks.
#include <cstdint>

#include "machine/kit/kit.h"

namespace kestrum::key {

namespace keys = machine::keys;
inline constexpr uint16_t kEnter = keys::kEnter, kEsc = keys::kEsc, kSpace = keys::kSpace,
                          kHome = keys::kHome, kEnd = keys::kEnd, kPgUp = keys::kPgUp,
                          kPgDn = keys::kPgDn, kUp = keys::kUp, kDown = keys::kDown,
                          kLeft = keys::kLeft, kRight = keys::kRight, kF1 = keys::kF1,
                          kF10 = keys::kF10;
inline constexpr uint16_t kAltQ = 0x1000, kAltX = 0x2D00;
inline constexpr uint16_t kLeftClick = machine::mouse_code::kLeft,
                          kRightClick = machine::mouse_code::kRight,
                          kMiddleClick = machine::mouse_code::kMiddle;
// What the kit hands over when there is nothing to read.
inline constexpr uint16_t kNone = machine::kNoKey;

}  // namespace kestrum::key
