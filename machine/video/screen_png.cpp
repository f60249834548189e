/*
 * Draws the 80x25 text cells into rows of palette numbers, then has libpng encode those rows into
 * a string that is returned. Each cell's character picks a glyph from the text font, and its
 * attribute gives the two colours for the glyph's set and clear pixels. The libpng callbacks reach
 * the output and error strings through pointers registered with the library. Any libpng error ends
 * in an exception, after the write structures are freed.
 */
#include "machine/video/screen_png.h"

#include <png.h>

#include <csetjmp>
#include <stdexcept>
#include <vector>

#include "machine/video/text_font.h"

namespace machine {

namespace {

constexpr int kColumns = 80, kRows = 25, kGlyphWidth = 8, kGlyphHeight = 16;

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void Flush(png_structp) {}

// libpng reports an error by a long jump back to png_jmpbuf; the message is
// kept for the exception thrown there.
[[noreturn]] void Fail(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}

// Given to libpng so that it does not print warnings to standard error itself.
void Warn(png_structp, png_const_charp) {}

}  // namespace

std::string ScreenPng(const uint8_t* cells) {
  // One colour number a pixel, two pixels a byte (4-bit palette image).
  std::vector<std::vector<uint8_t>> rows(kScreenPngHeight,
                                         std::vector<uint8_t>(kScreenPngWidth / 2, 0));
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      // Two bytes a cell: row 1, column 2 has its character at (80 + 2) * 2 = 164 and its
      // attribute at 165.
      const uint8_t ch = cells[(row * kColumns + column) * 2];
      const uint8_t attr = cells[(row * kColumns + column) * 2 + 1];
      const TextGlyph& glyph = TextGlyphOf(ch);
      const auto fore = static_cast<uint8_t>(ForegroundOf(attr));
      const auto back = static_cast<uint8_t>(BackgroundOf(attr));
      for (int y = 0; y < kGlyphHeight; ++y) {
        std::vector<uint8_t>& line = rows[static_cast<size_t>(row * kGlyphHeight + y)];
        for (int x = 0; x < kGlyphWidth; ++x) {
          const bool on = glyph[static_cast<size_t>(y)] & (0x80 >> x);
          const uint8_t colour = on ? fore : back;
          const int px = column * kGlyphWidth + x;
          uint8_t& pair = line[static_cast<size_t>(px / 2)];
          // The left pixel of a pair goes in the high nibble, as PNG packs 4-bit samples; the mask
          // keeps the neighbour. Attribute 1Eh with a set pixel then a clear one gives E1h.
          pair = (px % 2 == 0) ? static_cast<uint8_t>((pair & 0x0F) | colour << 4)
                               : static_cast<uint8_t>((pair & 0xF0) | colour);
        }
      }
    }
  }

  std::string out, error = "no memory";
  png_color palette[16];
  for (size_t i = 0; i < kTextPalette.size(); ++i) {
    palette[i].red = static_cast<png_byte>(kTextPalette[i] >> 16);
    palette[i].green = static_cast<png_byte>(kTextPalette[i] >> 8);
    palette[i].blue = static_cast<png_byte>(kTextPalette[i]);
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, Fail, Warn);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // An error in the calls below returns here with setjmp nonzero. The pointers and strings are set
  // up before this point, so they are still usable for the cleanup and the message.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("PNG: " + error);
  }
  {
    png_set_write_fn(png, &out, AppendBytes, Flush);
    png_set_IHDR(png, info, kScreenPngWidth, kScreenPngHeight, 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, 16);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (std::vector<uint8_t>& line : rows) png_write_row(png, line.data());
    png_write_end(png, info);
  }
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace machine
