/*
 * Turns characters and key names into the 16-bit codes a BIOS key read returns. ForName is the
 * entry for text: it tries a single character, then the name table, then the F, Alt- and Ctrl-
 * forms, and hands the last three to the functions that compute a code. No state is kept, and
 * input that names no key gives nullopt rather than an error, so the caller words the message.
 */
#include "machine/input/key_names.h"

#include <array>
#include <cctype>
#include <string>

namespace machine::keys {

namespace {

// Scan codes of the US keyboard for 20h..7Eh.
constexpr std::array<uint8_t, 95> kScan = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D,  //  !"#$%&'()*+
    0x33, 0x0C, 0x34, 0x35,                                                  // ,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,              // 0-9
    0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, 0x03,                                // :;<=>?@
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26,  // A-L
    0x32, 0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D,  // M-X
    0x15, 0x2C,                                                              // Y Z
    0x1A, 0x2B, 0x1B, 0x07, 0x0C, 0x29,                                      // [\]^_`
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26,  // a-l
    0x32, 0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D,  // m-x
    0x15, 0x2C,                                                              // y z
    0x1A, 0x2B, 0x1B, 0x29};                                                 // {|}~

struct Named {
  const char* name;
  uint16_t code;
};

// The names are in lower case because ForName lowers its input before comparing; an entry with a
// capital would not be found.
constexpr std::array<Named, 15> kNamed = {{{"enter", kEnter},
                                           {"esc", kEsc},
                                           {"space", kSpace},
                                           {"tab", kTab},
                                           {"backspace", kBackspace},
                                           {"home", kHome},
                                           {"end", kEnd},
                                           {"pgup", kPgUp},
                                           {"pgdn", kPgDn},
                                           {"up", kUp},
                                           {"down", kDown},
                                           {"left", kLeft},
                                           {"right", kRight},
                                           {"ins", kIns},
                                           {"del", kDel}}};

uint16_t Code(uint8_t scan, uint8_t ch) {
  return static_cast<uint16_t>(scan << 8 | ch);
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// The range check also guards the table, whose 95 entries start at 20h. For '!' the index is 1 and
// the scan code 02h, which gives 0221h.
std::optional<uint16_t> ForCharacter(char ch) {
  const auto byte = static_cast<unsigned char>(ch);
  if (byte < 0x20 || byte > 0x7E) return std::nullopt;
  return Code(kScan[byte - 0x20], byte);
}

// Both cases of a letter give the same code: 'c' becomes 'C', whose scan code is 2Eh and whose
// place in the alphabet is 3, so the result is 2E03h.
std::optional<uint16_t> ForCtrlLetter(char letter) {
  const int upper = std::toupper(static_cast<unsigned char>(letter));
  if (upper < 'A' || upper > 'Z') return std::nullopt;
  return Code(kScan[upper - 0x20], static_cast<uint8_t>(upper - 'A' + 1));
}

// The character byte is 0, which tells the program that this is no typed character: Alt-X is
// 2D00h. Digits do not use kScan: Alt-5 is 78h + 4, so 7C00h.
std::optional<uint16_t> ForAlt(char ch) {
  const int upper = std::toupper(static_cast<unsigned char>(ch));
  if (upper >= 'A' && upper <= 'Z') return Code(kScan[upper - 0x20], 0);
  // The digit row with Alt has codes of its own: 1..9 then 0.
  if (upper >= '1' && upper <= '9') return Code(static_cast<uint8_t>(0x78 + upper - '1'), 0);
  // On the keyboard 0 stands after 9, so its code follows the 80h of Alt-9 and does not come
  // before that of Alt-1.
  if (upper == '0') return Code(0x81, 0);
  return std::nullopt;
}

// Each modifier has its own run of ten consecutive codes, so the number must be 1 to 10: Shift
// with 11 would give 5Eh, which is Ctrl-F1. ForName checks this, but this function does not.
// Shift-F5 is 54h + 4, so 5800h.
uint16_t ForFunctionKey(int number, Modifier modifier) {
  const int index = number - 1;
  switch (modifier) {
    case Modifier::kShift:
      return Code(static_cast<uint8_t>(0x54 + index), 0);
    case Modifier::kCtrl:
      return Code(static_cast<uint8_t>(0x5E + index), 0);
    case Modifier::kAlt:
      return Code(static_cast<uint8_t>(0x68 + index), 0);
    case Modifier::kNone:
      break;
  }
  return Code(static_cast<uint8_t>(0x3B + index), 0);
}

std::optional<uint16_t> ForName(std::string_view name) {
  // This comes before the lowering, so that "A" keeps its capital and "f" is the letter, not the
  // start of a function key.
  if (name.size() == 1) return ForCharacter(name[0]);
  const std::string lower = Lower(name);
  for (const Named& n : kNamed) {
    if (lower == n.name) return n.code;
  }
  if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f') {
    int number = 0;
    for (size_t i = 1; i < lower.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(lower[i]))) return std::nullopt;
      number = number * 10 + (lower[i] - '0');
    }
    // A leading zero is refused, so "f01" is no key although its number is in range; "f10" is read
    // as 1, then 10.
    if (number < 1 || number > 10 || lower[1] == '0') return std::nullopt;
    return ForFunctionKey(number);
  }
  if (lower.size() == 5 && lower.rfind("alt-", 0) == 0 && std::isalpha(lower[4])) {
    return ForAlt(lower[4]);
  }
  if (lower.size() == 6 && lower.rfind("ctrl-", 0) == 0 && std::isalpha(lower[5])) {
    return ForCtrlLetter(lower[5]);
  }
  return std::nullopt;
}

}  // namespace machine::keys
