/*
 * Builds a table of 16-byte glyphs for the 256 screen bytes from two embedded gzip fonts. Each
 * byte is turned into a Unicode code point and looked up in both; bytes without a match stay all
 * zero and are listed as missing. Both public functions read this one table.
 */
#include "machine/video/text_font.h"

#include <string>

#include "machine/core/cp437.h"
#include "machine/video/psf_font.h"
#include "text_fonts.inc"

namespace machine {

namespace {

struct Table {
  std::array<TextGlyph, 256> glyphs{};
  std::vector<uint8_t> missing;
};

std::string Bytes(const unsigned char* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Code page 437's triangles as the console fonts name them: the pointers
// U+25BA and U+25C4 are drawn as the triangles U+25B6 and U+25C0.
char32_t Alternate(char32_t cp) {
  if (cp == 0x25BA) return 0x25B6;
  if (cp == 0x25C4) return 0x25C0;
  return 0;
}

Table Build() {
  const PsfFont fonts[] = {PsfFont::Parse(Gunzip(Bytes(kTextFontFirst, sizeof kTextFontFirst))),
                           PsfFont::Parse(Gunzip(Bytes(kTextFontMore, sizeof kTextFontMore)))};
  Table table;
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t cp = cp437::ToUnicode(static_cast<uint8_t>(byte));
    const uint8_t* glyph = nullptr;
    // The exact code point is tried in both fonts before the alternate, and the first hit stays.
    // Only 8x16 fonts take part, as the copy below reads exactly 16 bytes.
    for (const char32_t wanted : {cp, Alternate(cp)}) {
      for (const PsfFont& font : fonts) {
        if (!glyph && wanted != 0 && font.width() == 8 && font.height() == 16) {
          glyph = font.Find(wanted);
        }
      }
    }
    if (glyph) {
      std::copy(glyph, glyph + 16, table.glyphs[static_cast<size_t>(byte)].begin());
    } else {
      table.missing.push_back(static_cast<uint8_t>(byte));
    }
  }
  return table;
}

const Table& TheTable() {
  // Built on the first call and then kept, so references to its glyphs stay valid.
  static const Table table = Build();
  return table;
}

}  // namespace

const TextGlyph& TextGlyphOf(uint8_t byte) {
  return TheTable().glyphs[byte];
}

std::vector<uint8_t> MissingTextGlyphs() {
  return TheTable().missing;
}

}  // namespace machine
