// Hot letters: Latin letters stand for themselves; the Hebrew letters of
// code page 862 map to the Latin key that carries them on the Hebrew layout.
#include "ui/input.h"
#include "ui/menu.h"

namespace kestrum {

namespace {
// Keys for 80h to 9Ah, in code order.
constexpr char kHebrewKeys[27] = {'T', 'C', 'D', 'S', 'V', 'U', 'Z', 'J', 'Y',
                                  'H', 'L', 'F', 'K', 'O', 'N', 'I', 'B', 'X',
                                  'G', ';', 'P', '.', 'M', 'E', 'R', 'A', ','};
}  // namespace

char MenuHotKey(char ch) {
  const auto code = static_cast<uint8_t>(ch);
  if (code != 0x93 && code != 0x95 && code != 0x9A) ch = UpCaseLetter(ch);
  if (code < 0x80) return ch;
  if (code <= 0x9A) return kHebrewKeys[code - 0x80];
  return ch;  // beyond the Hebrew letters a character stands for itself
}

}  // namespace kestrum
