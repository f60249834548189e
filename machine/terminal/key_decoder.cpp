/*
 * Turns the front of a terminal's byte stream into one BIOS key code, break or mouse event.
 * DecodeTerminalInput picks a path by the first byte: escape sequences, control bytes, plain ASCII
 * or UTF-8, and escape sequences split again by their second and third bytes. No state is kept
 * between calls, so an incomplete sequence is decoded again from its start once more bytes have
 * arrived. An accept or reject takes at least one byte, and with `final` set non-empty input never
 * asks for more, so a loop over the input moves forward.
 */
#include "machine/terminal/key_decoder.h"

#include <array>
#include <optional>
#include <vector>

#include "machine/core/cp437.h"
#include "machine/input/key_names.h"
#include "machine/input/mouse.h"

namespace machine {

namespace {

using Status = DecodeResult::Status;
using keys::Modifier;

// Bounds how long an unfinished sequence may grow, so that garbage without an ending byte cannot
// hold up the input behind it.
constexpr size_t kMaxSequence = 32;

DecodeResult Accept(size_t n, TerminalEvent e) {
  return {Status::kAccept, n, e};
}
DecodeResult Key(size_t n, uint16_t code) {
  return Accept(n, TerminalEvent{TerminalEvent::Kind::kKey, code});
}
DecodeResult Reject(size_t n) {
  return {Status::kReject, n, {}};
}
DecodeResult NeedMore() {
  return {Status::kNeedMore, 0, {}};
}

// The keys of the editing block and the cursor keys, plain, with Ctrl, with Alt.
struct CursorKey {
  uint16_t plain, ctrl, alt;
};
constexpr CursorKey kUp{keys::kUp, 0x8D00, 0x9800}, kDown{keys::kDown, 0x9100, 0xA000},
    kRight{keys::kRight, 0x7400, 0x9D00}, kLeft{keys::kLeft, 0x7300, 0x9B00},
    kHome{keys::kHome, 0x7700, 0x9700}, kEnd{keys::kEnd, 0x7500, 0x9F00},
    kPgUp{keys::kPgUp, 0x8400, 0x9900}, kPgDn{keys::kPgDn, 0x7600, 0xA100},
    kIns{keys::kIns, 0x9200, 0xA200}, kDel{keys::kDel, 0x9300, 0xA300};

// xterm's modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl).
Modifier ModifierOf(int param) {
  // Covers an absent parameter (0) as well as the explicit "none" (1).
  if (param < 2) return Modifier::kNone;
  const int bits = param - 1;
  // Only one modifier survives, Ctrl before Alt before Shift: 6 is 1 + 5, Shift with Ctrl, and
  // gives Ctrl.
  if (bits & 4) return Modifier::kCtrl;
  if (bits & 2) return Modifier::kAlt;
  return Modifier::kShift;
}

// Shift has no code of its own here and gives the plain key.
uint16_t WithModifier(const CursorKey& key, Modifier m) {
  return m == Modifier::kCtrl ? key.ctrl : m == Modifier::kAlt ? key.alt : key.plain;
}

uint16_t FunctionKey(int number, Modifier m) {
  if (number <= 10) return keys::ForFunctionKey(number, m);
  // F11 and F12 of the enhanced keyboard.
  static constexpr std::array<std::array<uint16_t, 4>, 2> kHigh = {
      {{0x8500, 0x8700, 0x8900, 0x8B00}, {0x8600, 0x8800, 0x8A00, 0x8C00}}};
  // The modifier's numeric value picks the column, so each row must keep the order of the Modifier
  // enum. Numbers above 12 would run off the table.
  return kHigh[static_cast<size_t>(number - 11)][static_cast<size_t>(m)];
}

// A letter ending "ESC [ ..." or "ESC O ...".
std::optional<uint16_t> ByFinalLetter(char final, Modifier m) {
  switch (final) {
    case 'A':
      return WithModifier(kUp, m);
    case 'B':
      return WithModifier(kDown, m);
    case 'C':
      return WithModifier(kRight, m);
    case 'D':
      return WithModifier(kLeft, m);
    case 'H':
      return WithModifier(kHome, m);
    case 'F':
      return WithModifier(kEnd, m);
    case 'P':
      return FunctionKey(1, m);
    case 'Q':
      return FunctionKey(2, m);
    case 'R':
      return FunctionKey(3, m);
    case 'S':
      return FunctionKey(4, m);
    case 'Z':
      return uint16_t{0x0F00};  // Shift-Tab
    default:
      return std::nullopt;
  }
}

// "ESC [ N ~" in its vt220, xterm and rxvt numberings.
std::optional<uint16_t> ByTildeNumber(int n, Modifier m) {
  // The numbering skips 16 and 22, hence the three offsets: 15 is F5, 17 is F6 and 23 is F11.
  switch (n) {
    case 1:
    case 7:
      return WithModifier(kHome, m);
    case 2:
      return WithModifier(kIns, m);
    case 3:
      return WithModifier(kDel, m);
    case 4:
    case 8:
      return WithModifier(kEnd, m);
    case 5:
      return WithModifier(kPgUp, m);
    case 6:
      return WithModifier(kPgDn, m);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return FunctionKey(n - 10, m);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return FunctionKey(n - 11, m);
    case 23:
    case 24:
      return FunctionKey(n - 12, m);
    default:
      return std::nullopt;
  }
}

uint8_t ButtonOf(int code) {
  switch (code & 3) {
    case 0:
      return mouse_button::kLeft;
    case 1:
      return mouse_button::kMiddle;
    case 2:
      return mouse_button::kRight;
    default:
      return 0;
  }
}

// One mouse report: button code as xterm sends it, 1-based cell, press or release.
DecodeResult Mouse(size_t n, int code, int column, int row, bool release) {
  // The whole report is consumed, or its remaining bytes would be decoded as typed keys.
  if (code & 64) return Reject(n);  // the wheel: a DOS mouse has none
  TerminalEvent e;
  e.column = column;
  e.row = row;
  e.button = ButtonOf(code);
  // Older reports signal a release as button 3 without saying which button, so the event carries
  // 0. With the motion bit set, 35 is a move with no button held, not a release.
  if (release || (!(code & 32) && (code & 3) == 3)) {
    e.kind = TerminalEvent::Kind::kMouseRelease;
  } else if (code & 32) {
    e.kind = TerminalEvent::Kind::kMouseMove;
    e.button = 0;
  } else {
    e.kind = TerminalEvent::Kind::kMousePress;
  }
  return Accept(n, e);
}

// "ESC [ < b ; x ; y M" (press, drag) or "... m" (release).
DecodeResult DecodeSgrMouse(std::string_view s, bool final) {
  std::array<int, 3> values{};
  size_t index = 0;
  bool digits = false;
  for (size_t i = 3; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      // Checked before the multiplication, so a long run of digits cannot overflow the int.
      if (values[index] > 100000) return Reject(i + 1);
      values[index] = values[index] * 10 + (c - '0');
      digits = true;
    } else if (c == ';' && digits && index < 2) {
      ++index;
      digits = false;
    } else if ((c == 'M' || c == 'm') && digits && index == 2) {
      return Mouse(i + 1, values[0], values[1], values[2], c == 'm');
    } else {
      return Reject(i + 1);
    }
  }
  return s.size() > kMaxSequence || final ? Reject(s.size()) : NeedMore();
}

DecodeResult DecodeCsi(std::string_view s, bool final) {
  if (s.size() < 3) return final ? Key(2, 0x1A00) : NeedMore();  // Alt-[
  if (s[2] == '<') return DecodeSgrMouse(s, final);
  if (s[2] == 'M') {
    // X10: three bytes follow, each value + 32.
    if (s.size() < 6) return final ? Reject(s.size()) : NeedMore();
    // The cast to unsigned keeps cells past 95 positive: byte 0xFF is 223, while '!' (33) is cell
    // 1.
    const auto v = [&](size_t i) { return static_cast<unsigned char>(s[i]) - 32; };
    return Mouse(6, v(3), v(4), v(5), false);
  }
  // Has to come before the loop below, where a second '[' would count as the final byte.
  if (s[2] == '[') {
    // The Linux console's F1-F5: ESC [ [ A..E.
    if (s.size() < 4) return final ? Reject(3) : NeedMore();
    if (s[3] >= 'A' && s[3] <= 'E') return Key(4, keys::ForFunctionKey(s[3] - 'A' + 1));
    return Reject(4);
  }
  // Starts with one 0 so that front() and back() are valid without parameters. "ESC [ 1 ; 5 A"
  // gives {1, 5}: bits 4, Ctrl, so 0x8D00 with 6 bytes taken.
  std::vector<int> params{0};
  for (size_t i = 2; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      if (params.back() >= 0 && params.back() < 10000)
        params.back() = params.back() * 10 + (c - '0');
    } else if (c == ';') {
      params.push_back(0);
    } else if (c >= 0x20 && c <= 0x3F) {
      // Private markers and intermediates: nothing we decode uses them.
      params.assign(1, -1);
    } else if (c >= 0x40 && c <= 0x7E) {
      const size_t n = i + 1;
      // The -1 left by a marker stays in front whatever follows, so "ESC [ ? 25 h" is dropped
      // whole.
      if (params.front() < 0) return Reject(n);
      const Modifier m = ModifierOf(params.size() > 1 ? params[1] : 0);
      std::optional<uint16_t> code =
          c == '~' ? ByTildeNumber(params.front(), m) : ByFinalLetter(c, m);
      return code ? Key(n, *code) : Reject(n);
    } else {
      // The offending byte is not consumed; an ESC here starts its own sequence on the next call.
      return Reject(i);  // not part of a control sequence: drop what came before
    }
    if (i + 1 >= kMaxSequence) return Reject(i + 1);
  }
  return final ? Reject(s.size()) : NeedMore();
}

DecodeResult DecodeSs3(std::string_view s, bool final) {
  if (s.size() < 3) return final ? Key(2, *keys::ForAlt('O')) : NeedMore();
  const std::optional<uint16_t> code = ByFinalLetter(s[2], Modifier::kNone);
  return code ? Key(3, *code) : Reject(3);
}

DecodeResult DecodeEscape(std::string_view s, bool final) {
  if (s.size() == 1) return final ? Key(1, keys::kEsc) : NeedMore();
  const char next = s[1];
  // '[' and 'O' go first because they are also Alt combinations; those result only when nothing
  // follows before `final`.
  if (next == '[') return DecodeCsi(s, final);
  if (next == 'O') return DecodeSs3(s, final);
  // ESC before a letter or digit is how terminals send Alt with it.
  if (const std::optional<uint16_t> alt = keys::ForAlt(next)) return Key(2, *alt);
  return Key(1, keys::kEsc);  // Esc, and the next byte stands on its own
}

DecodeResult DecodeUtf8(std::string_view s, bool final) {
  const auto lead = static_cast<unsigned char>(s[0]);
  size_t length = 0;
  char32_t ch = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    ch = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    ch = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    ch = lead & 0x07;
  } else {
    return Reject(1);
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= s.size()) return final ? Reject(i) : NeedMore();
    const auto b = static_cast<unsigned char>(s[i]);
    // Drops only the broken part: after E2 41 the 'A' is still decoded as a key.
    if ((b & 0xC0) != 0x80) return Reject(i);
    ch = ch << 6 | (b & 0x3F);
  }
  // Overlong forms and surrogates are not characters.
  if ((length == 3 && ch < 0x800) || (length == 4 && (ch < 0x10000 || ch > 0x10FFFF)) ||
      (ch >= 0xD800 && ch <= 0xDFFF)) {
    return Reject(length);
  }
  // C3 A9 gives 3 << 6 | 0x29 = 0xE9, which is 0x82 in code page 437.
  const std::optional<uint8_t> byte = cp437::FromUnicode(ch);
  // Typed with Alt and the keypad on a DOS keyboard: no scan code.
  return byte ? Key(length, *byte) : Reject(length);
}

DecodeResult DecodeControl(unsigned char b) {
  switch (b) {
    case 0x00:
      return Key(1, 0x0300);  // Ctrl-@
    case 0x03:
      return Accept(1, TerminalEvent{TerminalEvent::Kind::kCtrlBreak});
    case 0x08:
    case 0x7F:
      return Key(1, keys::kBackspace);
    case 0x09:
      return Key(1, keys::kTab);
    case 0x0D:
      return Key(1, keys::kEnter);
    // High byte the key's scan code, low byte the control character itself.
    case 0x1C:
      return Key(1, 0x2B1C);
    case 0x1D:
      return Key(1, 0x1B1D);
    case 0x1E:
      return Key(1, 0x071E);
    case 0x1F:
      return Key(1, 0x0C1F);
    default:
      // Only 0x01 to 0x1A may get here, 0x01 being Ctrl-A; the caller has already taken out 0x1B,
      // which would map to '['.
      return Key(1, *keys::ForCtrlLetter(static_cast<char>('A' + b - 1)));
  }
}

}  // namespace

DecodeResult DecodeTerminalInput(std::string_view bytes, bool final) {
  if (bytes.empty()) return NeedMore();
  const auto b = static_cast<unsigned char>(bytes[0]);
  // Tested before the control range, which includes ESC.
  if (b == 0x1B) return DecodeEscape(bytes, final);
  if (b < 0x20 || b == 0x7F) return DecodeControl(b);
  if (b < 0x7F) return Key(1, *keys::ForCharacter(static_cast<char>(b)));
  return DecodeUtf8(bytes, final);
}

}  // namespace machine
