/*
 * Asks DOS about one drive; a refusal returns false without recording an I/O result.
 */
#include "rtl/ioctl.h"

#include "rtl/dos_access.h"

namespace kestrum::rtl {

bool DriveIsRemote(uint8_t drive, uint16_t& attributeWord) {
  attributeWord = 0;
  return detail::TheDos().IsDriveRemote(drive, attributeWord) == machine::dos_error::kNone;
}

}  // namespace kestrum::rtl
