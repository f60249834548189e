#pragma once
// Keys as the BIOS reports them: scan code x 256 + character, on a US keyboard.
#include <cstdint>
#include <optional>
#include <string_view>

namespace machine::keys {

inline constexpr uint16_t kEnter = 0x1C0D, kEsc = 0x011B, kSpace = 0x3920, kTab = 0x0F09,
                          kBackspace = 0x0E08, kHome = 0x4700, kEnd = 0x4F00, kPgUp = 0x4900,
                          kPgDn = 0x5100, kUp = 0x4800, kDown = 0x5000, kLeft = 0x4B00,
                          kRight = 0x4D00, kIns = 0x5200, kDel = 0x5300, kF1 = 0x3B00,
                          kF10 = 0x4400;
// What INT 16h returns after Ctrl-Break.
inline constexpr uint16_t kBreak = 0x0000;

// The key that types a printable ASCII character (20h-7Eh), e.g. 'y' 1579h.
std::optional<uint16_t> ForCharacter(char ch);
// Ctrl with a letter: the letter's scan code x 256 + 01h..1Ah.
std::optional<uint16_t> ForCtrlLetter(char letter);
// Alt with a letter or digit: its scan code x 256 (Alt-1..Alt-0 7800h..8100h).
std::optional<uint16_t> ForAlt(char ch);
// Function key 1..10, plain or with Shift, Ctrl or Alt.
enum class Modifier { kNone, kShift, kCtrl, kAlt };
uint16_t ForFunctionKey(int number, Modifier modifier = Modifier::kNone);
// A key name of the input script (Enter, F5, Alt-X, Ctrl-C, ...; letter case
// does not matter) or a single printable character. Ctrl-Break is not a key.
std::optional<uint16_t> ForName(std::string_view name);

}  // namespace machine::keys
