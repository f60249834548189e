#include "ui/input.h"

#include "rtl/kit_access.h"
#include "ui/key_codes.h"

namespace kestrum {

uint16_t GetKeyOrClick() {
  return rtl::TheKit().GetKeyOrClick();
}

bool KeyWaiting() {
  return rtl::TheKit().KeyWaiting();
}

bool ClickWaiting() {
  return rtl::TheKit().ClickWaiting();
}

void FlushInput() {
  while (KeyWaiting() || ClickWaiting()) (void)GetKeyOrClick();
}

uint16_t WaitForKey() {
  FlushInput();
  do {
    LastKey = GetKeyOrClick();
  } while (LastKey == key::kNone);
  FlushInput();
  return LastKey;
}

// Only a to z: code page 437 letters from 80h up keep their case on purpose.
char UpCaseLetter(char ch) {
  return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - ('a' - 'A')) : ch;
}

std::string UpperString(const std::string& text) {
  std::string upper = text;
  for (char& ch : upper) ch = UpCaseLetter(ch);
  return upper;
}

void ResetInputState() {
  LastKey = 0;
}

}  // namespace kestrum
