#pragma once
// DOS packed dates and times from host times and back, in local time as DOS
// keeps them.
#include <cstdint>
#include <ctime>

namespace machine {

struct DosStamp {
  uint16_t time = 0;  // hhhhhmmmmmmsssss, seconds / 2
  uint16_t date = 0;  // yyyyyyymmmmddddd, year - 1980
};

// Clamped to what a directory entry can hold: 1980-01-01 00:00:00 to
// 2107-12-31 23:59:58.
DosStamp ToDosStamp(time_t when);
time_t FromDosStamp(uint16_t time, uint16_t date);

}  // namespace machine
