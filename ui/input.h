#pragma once
// Keys, mouse buttons, upper-casing and the speaker effects, over the kit.
#include <cstdint>
#include <string>

namespace kestrum {

inline uint16_t LastKey = 0;

// The kit's input operations.
uint16_t GetKeyOrClick();
bool KeyWaiting();
bool ClickWaiting();

void FlushInput();
uint16_t WaitForKey();
std::string UpperString(const std::string& text);
char UpCaseLetter(char ch);
inline uint8_t UpCaseLetter(uint8_t ch) {
  return static_cast<uint8_t>(UpCaseLetter(static_cast<char>(ch)));
}

void TwoToneBeep();
void SoundRise();
void SoundFall();

void ResetInputState();

}  // namespace kestrum
