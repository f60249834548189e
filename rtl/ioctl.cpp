#include "rtl/ioctl.h"

#include "machine/pc/machine.h"

namespace kestrum::rtl {

bool DriveIsRemote(uint8_t drive, uint16_t& attributeWord) {
  attributeWord = 0;
  return machine::Current().dos().IsDriveRemote(drive, attributeWord) == machine::dos_error::kNone;
}

}  // namespace kestrum::rtl
