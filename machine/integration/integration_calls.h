#pragma once
// The machine integration service: how a program tells the machine what only
// the program knows (a finding and what became of it, a message it shows, a
// folder it left out, the end of a pass). It is a function of the multiplex
// interrupt INT 2Fh that a plain DOS leaves unanswered, so the same program
// on a real PC gets no answer and goes on as before.
//
//   AH = kMultiplexId, AL = function. Texts are code page 437 bytes at DS:SI
//   (here the register's transfer buffer), CX bytes long.
//   00h  installation check: AL = FFh, BX = kSignature, CX = kVersion
//   01h  infected file found: DS:SI the file's full DOS path
//   02h  what became of it: BL a Fate; DS:SI the new full DOS path (renamed)
//   03h  message box shown: DL its screen row (1-25); DS:SI its text
//   04h  folder left out (it could not be entered): DS:SI its DOS path
//   05h  walk of a pass begins: DS:SI the target directory
//   06h  pass ended: DX:CX files processed, DI:BX infections
//   07h  alarm: BL an Alarm
//   08h  run ends: DX:CX files processed, DI:BX infections of the last pass
//   09h  the user quit the walk: BL a Quit
//   Answered calls return AL = 00h and the carry clear.
#include <cstdint>

namespace machine::integration {

inline constexpr uint8_t kMultiplexId = 0xD7;
inline constexpr uint16_t kSignature = 0x4B53;  // "KS"
inline constexpr uint16_t kVersion = 1;

enum Function : uint8_t {
  kInstallCheck = 0x00,
  kFindingFound = 0x01,
  kFindingFate = 0x02,
  kMessageShown = 0x03,
  kFolderLeftOut = 0x04,
  kWalkBegins = 0x05,
  kPassEnded = 0x06,
  kAlarm = 0x07,
  kRunEnds = 0x08,
  kWalkQuit = 0x09,
};

enum class Fate : uint8_t { kReported = 0, kRenamed = 1, kSkipped = 2, kNotRestored = 3 };

enum class Quit : uint8_t {
  kEsc = 1,       // Esc or the right mouse button during the walk
  kDisposal = 2,  // Quit at the disposal menu of remove mode
};

enum class Alarm : uint8_t {
  kPiggyback = 1,              // the free space shrank: the search was halted
  kVirusActive = 2,            // the bait test found a resident virus
  kMemoryWarningDeclined = 3,  // the memory question was answered No
};

}  // namespace machine::integration
