#pragma once
// IOCTL 4409h: is a block device remote or substituted.
#include <cstdint>

namespace kestrum::rtl {

// drive: 1 = A. True when DOS answers (carry clear); attributeWord gets DX:
// bit 15 substituted, bit 12 remote.
bool DriveIsRemote(uint8_t drive, uint16_t& attributeWord);

}  // namespace kestrum::rtl
