/*
 * Packs a host time into the two 16-bit words of a DOS stamp and unpacks them through the C
 * library's local time, so both directions depend on the time zone in force.
 */
#include "machine/drives/host/dos_stamp.h"

namespace machine {

DosStamp ToDosStamp(time_t when) {
  struct tm local {};
  // A time that cannot be converted gets a year outside the range, so the clamps below choose the
  // earliest or latest stamp.
  if (!localtime_r(&when, &local)) local.tm_year = when < 0 ? 0 : 300;
  if (local.tm_year < 80) return DosStamp{0, (0 << 9) | (1 << 5) | 1};
  if (local.tm_year > 207) {
    return DosStamp{static_cast<uint16_t>((23 << 11) | (59 << 5) | 29),
                    static_cast<uint16_t>((127 << 9) | (12 << 5) | 31)};
  }
  DosStamp stamp;
  stamp.time =
      static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  // 15 March 2024 packs as (44 << 9) | (3 << 5) | 15 = 0x586F.
  stamp.date = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                                     local.tm_mday);
  return stamp;
}

time_t FromDosStamp(uint16_t time, uint16_t date) {
  struct tm local {};
  local.tm_year = ((date >> 9) & 0x7F) + 80;
  local.tm_mon = ((date >> 5) & 0x0F) - 1;
  local.tm_mday = date & 0x1F;
  local.tm_hour = (time >> 11) & 0x1F;
  local.tm_min = (time >> 5) & 0x3F;
  local.tm_sec = (time & 0x1F) * 2;
  local.tm_isdst = -1;
  // Day 0 or month 0 are not dates; mktime would roll them back a month.
  if (local.tm_mday == 0) local.tm_mday = 1;
  // Other fields out of range are left to mktime, which carries them over: month 15 becomes March
  // of the next year.
  if (local.tm_mon < 0) local.tm_mon = 0;
  return mktime(&local);
}

}  // namespace machine
