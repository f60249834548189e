#pragma once
// Code page 437 and Unicode: the screen's glyphs (01h-1Fh and 7Fh included)
// and DOS name bytes from 80h up, with UTF-8 at the host's edge.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace machine::cp437 {

// The glyph of a byte as the screen shows it. 00h gives U+0020.
char32_t ToUnicode(uint8_t byte);
// The byte whose glyph is `ch`; ASCII 20h-7Eh map to themselves. Control
// characters have no byte.
std::optional<uint8_t> FromUnicode(char32_t ch);

void AppendUtf8(std::string& out, char32_t ch);
// Code page 437 bytes to UTF-8, each byte as its glyph.
std::string ToUtf8(std::string_view bytes);
// UTF-8 to code page 437; empty when the text is not valid UTF-8 or holds a
// character that has no byte.
std::optional<std::string> FromUtf8(std::string_view utf8);

}  // namespace machine::cp437
