#pragma once
// The screen as a picture (--screenshot): 80x25 cells of the 8x16 text font
// in the 16-colour palette, 640x400 pixels, as PNG.
#include <array>
#include <cstdint>
#include <string>

namespace machine {

inline constexpr int kScreenPngWidth = 640, kScreenPngHeight = 400;

// The 16 colours as 0xRRGGBB, in the order of the attribute's colour numbers.
inline constexpr std::array<uint32_t, 16> kTextPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The colour numbers of a cell's foreground and background. Bit 7 (blink) is
// shown as the terminal shows it: as a bright background.
inline int ForegroundOf(uint8_t attr) {
  return attr & 0x0F;
}
inline int BackgroundOf(uint8_t attr) {
  return attr >> 4;
}

// The PNG file's bytes for the 4000 bytes of cells (character, attribute).
// Throws std::runtime_error when libpng fails.
std::string ScreenPng(const uint8_t* cells);

}  // namespace machine
