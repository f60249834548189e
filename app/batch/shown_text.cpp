/*
 * Makes byte strings from the host printable. SequenceAt measures one UTF-8 sequence, and IsUtf8
 * and Escaped both step through a string by its result, so they agree on what is valid. PutHex
 * gives Escaped and HexBytes the same lower-case digits.
 */
#include "app/batch/shown_text.h"

#include <cstdint>

namespace kestrum::batch {

namespace {

// The length of the UTF-8 sequence at `at`, or 0 when none starts there
// (overlong forms, surrogates and code points past U+10FFFF are none).
size_t SequenceAt(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t first = byte(at);
  if (first < 0x80) return 1;
  size_t length = 0;
  uint32_t code = 0;
  // C0 and C1 could only begin overlong forms, so starting at C2 spares two-byte sequences the
  // range check below.
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
    code = first & 0x1F;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    code = first & 0x0F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    code = first & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  // ED A0 80 passes the bit checks but decodes to 0xD800, a surrogate, and is refused here.
  if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
      (code >= 0xD800 && code <= 0xDFFF)) {
    return 0;
  }
  return length;
}

void PutHex(std::string& out, uint8_t b) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += kDigits[b >> 4];
  out += kDigits[b & 0x0F];
}

}  // namespace

bool IsUtf8(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    const size_t n = SequenceAt(text, at);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const uint8_t b = static_cast<uint8_t>(text[at]);
    const size_t n = SequenceAt(text, at);
    if (n > 1) {
      // C1 controls (U+0080 to U+009F) act on some terminals too.
      if (n == 2 && b == 0xC2 && static_cast<uint8_t>(text[at + 1]) < 0xA0) {
        // U+0085 (C2 85) comes out as \xc2\x85.
        for (size_t i = 0; i < 2; ++i) {
          out += "\\x";
          PutHex(out, static_cast<uint8_t>(text[at + i]));
        }
      } else {
        out.append(text, at, n);
      }
      at += n;
      continue;
    }
    // Here n is 0 or 1. A bad byte is passed singly, so a valid sequence right after it is still
    // recognised.
    ++at;
    if (n == 1 && b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
    } else if (b == '\n') {
      out += "\\n";
    } else if (b == '\r') {
      out += "\\r";
    } else if (b == '\t') {
      out += "\\t";
    } else if (b == 0x1B) {
      out += "\\e";
    } else {
      out += "\\x";
      PutHex(out, b);
    }
  }
  return out;
}

std::string HexBytes(const std::string& text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) PutHex(out, static_cast<uint8_t>(c));
  return out;
}

}  // namespace kestrum::batch
