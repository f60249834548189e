#pragma once
// The screen's 8x16 text font: one glyph for each code page 437 byte, taken
// through the Unicode tables of the console fonts built into the program.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace machine {

using TextGlyph = std::array<uint8_t, 16>;  // 16 rows, the leftmost pixel in the top bit

// The glyph of a screen byte (00h is blank, as a space).
const TextGlyph& TextGlyphOf(uint8_t byte);
// The bytes that no built-in font has a glyph for; they are drawn blank.
std::vector<uint8_t> MissingTextGlyphs();

}  // namespace machine
