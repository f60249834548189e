#pragma once
// Console fonts in the PC Screen Font format (PSF1 and PSF2, as the Linux
// console's .psf.gz files), looked up by Unicode code point through the
// font's own Unicode table.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace machine {

class PsfFont {
 public:
  // Parses an uncompressed font; throws std::runtime_error naming what is
  // wrong. A font without a Unicode table is refused: its glyphs have no
  // known characters.
  static PsfFont Parse(const std::string& bytes);
  // Reads a .psf file, or a .psf.gz file (gzip), and parses it.
  static PsfFont Load(const std::string& path);

  int width() const { return width_; }
  int height() const { return height_; }
  // The glyph of a code point: height() rows of (width() + 7) / 8 bytes,
  // the leftmost pixel in the top bit; nullptr when the font has none.
  const uint8_t* Find(char32_t codePoint) const;

 private:
  int width_ = 8, height_ = 16;
  size_t bytesPerGlyph_ = 16;
  std::vector<uint8_t> glyphs_;
  std::map<char32_t, size_t> index_;  // code point to glyph number
};

// The bytes of a gzip stream, inflated; throws std::runtime_error when it is
// not one.
std::string Gunzip(const std::string& compressed);

}  // namespace machine
