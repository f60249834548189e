/*
 * Turns the bytes of a PC Screen Font into glyph bitmaps plus an index from Unicode code point to
 * glyph number. Loading reads the whole file, unpacks it if it is gzip, and hands the bytes to the
 * parser, which settles the glyph size and count from the header before it copies bitmaps and
 * walks the Unicode table. Lookups then need only the index and the bitmap block. Malformed input
 * ends in std::runtime_error, so no half-built font is returned.
 */
#include "machine/video/psf_font.h"

#include <zlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "machine/core/little_endian.h"

namespace machine {

namespace {

// One UTF-8 character of the table at `at`; moves `at` past it.
char32_t NextUtf8(const std::string& b, size_t& at) {
  // The lead byte gives the number of continuation bytes, each adding six bits: E2 96 88 starts as
  // 2, becomes 96h, then 2588h.
  const auto lead = static_cast<uint8_t>(b[at++]);
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  char32_t cp = more == 3   ? lead & 0x07u
                : more == 2 ? lead & 0x0Fu
                : more == 1 ? lead & 0x1Fu
                            : lead;
  while (more-- > 0) {
    if (at >= b.size()) throw std::runtime_error("font: the Unicode table ends inside a character");
    cp = cp << 6 | (static_cast<uint8_t>(b[at++]) & 0x3Fu);
  }
  return cp;
}

}  // namespace

PsfFont PsfFont::Parse(const std::string& b) {
  PsfFont font;
  size_t count = 0, tableAt = 0;
  bool psf2 = false;
  if (b.size() >= 4 && static_cast<uint8_t>(b[0]) == 0x36 && static_cast<uint8_t>(b[1]) == 0x04) {
    const auto mode = static_cast<uint8_t>(b[2]);
    font.height_ = static_cast<uint8_t>(b[3]);
    font.width_ = 8;
    font.bytesPerGlyph_ = static_cast<size_t>(font.height_);
    // With 256 glyphs of height 16, the bitmaps fill 4096 bytes after the 4-byte header, so the
    // table starts at 4100.
    count = (mode & 0x01) ? 512 : 256;
    if (!(mode & 0x06)) throw std::runtime_error("font: it has no Unicode table");
    tableAt = 4 + count * font.bytesPerGlyph_;
  } else if (b.size() >= 32 && Le32(b, 0) == 0x864AB572u) {
    psf2 = true;
    const uint32_t headerSize = Le32(b, 8), flags = Le32(b, 12);
    count = Le32(b, 16);
    font.bytesPerGlyph_ = Le32(b, 20);
    font.height_ = static_cast<int>(Le32(b, 24));
    font.width_ = static_cast<int>(Le32(b, 28));
    if (!(flags & 1)) throw std::runtime_error("font: it has no Unicode table");
    // Rows are padded to whole bytes: a 12x24 glyph takes 2 bytes a row, 48 in all.
    if (font.width_ <= 0 || font.height_ <= 0 || count == 0 || count > 65536 ||
        font.bytesPerGlyph_ != static_cast<size_t>((font.width_ + 7) / 8 * font.height_)) {
      throw std::runtime_error("font: its header is not consistent");
    }
    tableAt = headerSize + count * font.bytesPerGlyph_;
    if (headerSize < 32) throw std::runtime_error("font: its header is too short");
  } else {
    throw std::runtime_error("font: not a PC Screen Font (PSF1 or PSF2)");
  }
  if (tableAt > b.size()) throw std::runtime_error("font: the glyphs are cut short");
  // Counting back from the table serves both formats: it gives 4 for PSF1 and the stated header
  // size for PSF2.
  const size_t glyphsAt = tableAt - count * font.bytesPerGlyph_;
  font.glyphs_.assign(b.begin() + static_cast<std::ptrdiff_t>(glyphsAt),
                      b.begin() + static_cast<std::ptrdiff_t>(tableAt));
  // Each glyph's entry lists its code points, then (after a separator) the
  // sequences it also draws, which a single cell never needs.
  size_t at = tableAt;
  // Glyph numbers are implied by position, so each terminator moves on to the next glyph; glyphs
  // left when the data ends get no index entries.
  for (size_t glyph = 0; glyph < count && at < b.size(); ++glyph) {
    bool inSequences = false;
    while (at < b.size()) {
      if (psf2) {
        const auto byte = static_cast<uint8_t>(b[at]);
        // FFh and FEh never occur in valid UTF-8, so they can be tested before decoding a
        // character.
        if (byte == 0xFF) {
          ++at;
          break;
        }
        if (byte == 0xFE) {
          inSequences = true;
          ++at;
          continue;
        }
        const char32_t cp = NextUtf8(b, at);
        if (!inSequences) font.index_.emplace(cp, glyph);
      } else {
        if (at + 2 > b.size()) throw std::runtime_error("font: the Unicode table is cut short");
        const uint16_t value = Le16(b, at);
        at += 2;
        if (value == 0xFFFF) break;
        if (value == 0xFFFE) {
          inSequences = true;
        } else if (!inSequences) {
          font.index_.emplace(value, glyph);
        }
      }
    }
  }
  return font;
}

PsfFont PsfFont::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("font: cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string data = bytes.str();
  if (data.size() >= 2 && static_cast<uint8_t>(data[0]) == 0x1F &&
      static_cast<uint8_t>(data[1]) == 0x8B) {
    data = Gunzip(data);
  }
  return Parse(data);
}

const uint8_t* PsfFont::Find(char32_t codePoint) const {
  const auto found = index_.find(codePoint);
  // The pointer leads into the font's own storage and must not outlive it; null means that no
  // glyph is indexed for the code point.
  return found == index_.end() ? nullptr : glyphs_.data() + found->second * bytesPerGlyph_;
}

std::string Gunzip(const std::string& compressed) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) throw std::runtime_error("gzip: no memory");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  char buffer[16384];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
    if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
  }
  inflateEnd(&stream);
  // Input cut short stops with Z_BUF_ERROR instead of Z_STREAM_END, so partial output is never
  // returned.
  if (status != Z_STREAM_END) throw std::runtime_error("gzip: the data is not a whole gzip stream");
  return out;
}

}  // namespace machine
