// The screen as a picture: the console font read through its Unicode table,
// and a known screen drawn pixel for pixel as a reference built here from the
// font files themselves.
#include <png.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/core/cp437.h"
#include "machine/video/psf_font.h"
#include "machine/video/screen_png.h"
#include "machine/video/text_font.h"

namespace {

using machine::PsfFont;

std::string Le32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}

// A PSF2 font of 8x2 glyphs: glyph 0 is 'A' (and also U+0391 and the
// sequence A + U+0301, which no single cell draws), glyph 1 is U+2580.
std::string TinyPsf2(uint32_t flags = 1) {
  std::string b =
      Le32(0x864AB572u) + Le32(0) + Le32(32) + Le32(flags) + Le32(2) + Le32(2) + Le32(2) + Le32(8);
  b += std::string("\x81\x42\xF0\x0F", 4);
  b += "A\xCE\x91\xFE"
       "A\xCC\x81\xFF";
  b += "\xE2\x96\x80\xFF";
  return b;
}

// The same in PSF1, 8x2, with 256 glyphs and a 16-bit table.
std::string TinyPsf1() {
  std::string b = std::string("\x36\x04\x02\x02", 4);
  std::string glyphs(512, '\0');
  glyphs[0] = '\x81';
  glyphs[1] = '\x42';
  b += glyphs;
  b += std::string("\x41\x00\xFE\xFF\x41\x00\xFF\xFF", 8);  // A, a sequence, end
  b += std::string("\x80\x25\xFF\xFF", 4);                  // U+2580 for glyph 1
  for (int i = 2; i < 256; ++i) b += std::string("\xFF\xFF", 2);
  return b;
}

TEST(PsfFont, GlyphsAreFoundByTheirCodePointsOnly) {
  for (const std::string& bytes : {TinyPsf2(), TinyPsf1()}) {
    const PsfFont font = PsfFont::Parse(bytes);
    EXPECT_EQ(font.width(), 8);
    EXPECT_EQ(font.height(), 2);
    ASSERT_NE(font.Find(U'A'), nullptr);
    EXPECT_EQ(font.Find(U'A')[0], 0x81);
    EXPECT_EQ(font.Find(U'A')[1], 0x42);
    ASSERT_NE(font.Find(0x2580), nullptr);
    EXPECT_EQ(font.Find(0x2580)[0], bytes[0] == 0x36 ? 0x00 : 0xF0);
    EXPECT_EQ(font.Find(U'B'), nullptr);
    EXPECT_EQ(font.Find(0x0301), nullptr);  // only part of a sequence
  }
  EXPECT_NE(PsfFont::Parse(TinyPsf2()).Find(0x0391), nullptr);
}

TEST(PsfFont, BrokenFontsAreRefused) {
  const std::string good = TinyPsf2();
  for (const std::string& bad :
       {std::string(), std::string("not a font at all, not at all"), TinyPsf2(0),
        good.substr(0, 34), std::string("\x36\x04\x00\x10", 4) + std::string(4096, '\0')}) {
    EXPECT_THROW(PsfFont::Parse(bad), std::runtime_error) << bad.size();
  }
  EXPECT_THROW(machine::Gunzip("plainly not gzip"), std::runtime_error);
}

// The glyph a byte gets from the font files, looked up here on its own: the
// first font, else the second; the two pointers under their triangle names.
std::array<uint8_t, 16> GlyphFromFiles(uint8_t byte) {
  static const PsfFont first = PsfFont::Load(KESTRUM_TEXT_FONT);
  static const PsfFont more = PsfFont::Load(KESTRUM_TEXT_FONT_MORE);
  char32_t cp = machine::cp437::ToUnicode(byte);
  const uint8_t* glyph = first.Find(cp) ? first.Find(cp) : more.Find(cp);
  if (!glyph && cp == 0x25BA) glyph = first.Find(0x25B6);
  if (!glyph && cp == 0x25C4) glyph = first.Find(0x25C0);
  std::array<uint8_t, 16> out{};
  if (glyph) std::memcpy(out.data(), glyph, 16);
  return out;
}

TEST(TextFont, EveryScreenByteHasItsGlyph) {
  EXPECT_TRUE(machine::MissingTextGlyphs().empty());
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(machine::TextGlyphOf(static_cast<uint8_t>(byte)),
              GlyphFromFiles(static_cast<uint8_t>(byte)))
        << byte;
  }
  std::array<uint8_t, 16> full;
  full.fill(0xFF);
  EXPECT_EQ(machine::TextGlyphOf(0xDB), full);
  EXPECT_EQ(machine::TextGlyphOf(0x00), (std::array<uint8_t, 16>{}));
}

// RGB pixels of a PNG file, read with libpng.
std::vector<uint8_t> DecodePng(const std::string& bytes, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    throw std::runtime_error(image.message);
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    throw std::runtime_error(image.message);
  }
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return pixels;
}

TEST(ScreenPng, AKnownScreenPixelForPixel) {
  // Blanks on black, a few rows of text in several colours; blink (bit 7)
  // is a bright background, as the terminal shows it.
  std::vector<uint8_t> cells(4000);
  for (int i = 0; i < 2000; ++i) {
    cells[i * 2] = ' ';
    cells[i * 2 + 1] = 0x07;
  }
  const struct {
    int row, column;
    std::string text;
    uint8_t attr;
  } writes[] = {
      {0, 0, "KESTRUM \x01\x10\x11\xB0\xB1\xB2\xDB\xDC\xDF", 0x1E},
      {12, 30, "\xC9\xCD\xBB \x82t\xE9", 0x4F},
      {24, 70, "blink!", 0x9E},
      {24, 79, "\x03", 0xF0},
  };
  for (const auto& w : writes) {
    for (size_t i = 0; i < w.text.size(); ++i) {
      const size_t at = static_cast<size_t>((w.row * 80 + w.column) * 2) + i * 2;
      cells[at] = static_cast<uint8_t>(w.text[i]);
      cells[at + 1] = w.attr;
    }
  }
  int width = 0, height = 0;
  const std::vector<uint8_t> pixels = DecodePng(machine::ScreenPng(cells.data()), width, height);
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 400);
  const uint32_t vga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                            0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                            0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  int wrong = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      const size_t cell = static_cast<size_t>((y / 16) * 80 + x / 8) * 2;
      const std::array<uint8_t, 16> glyph = GlyphFromFiles(cells[cell]);
      const uint8_t attr = cells[cell + 1];
      const bool on = glyph[static_cast<size_t>(y % 16)] & (0x80 >> (x % 8));
      const uint32_t want = vga[on ? attr & 0x0F : attr >> 4];
      const uint8_t* got = &pixels[static_cast<size_t>(y * 640 + x) * 3];
      const uint32_t rgb = static_cast<uint32_t>(got[0] << 16 | got[1] << 8 | got[2]);
      if (rgb != want && ++wrong <= 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << rgb << " for " << want;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
