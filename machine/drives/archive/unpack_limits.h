#pragma once
// How much a container may unpack into memory: each member, and all of them
// together. A member or archive that would pass a limit is cut off there and
// told as not scanned, so that a small archive declaring gigabytes (a zip
// bomb) costs no more memory and time than the limits allow.
#include <cstdint>

namespace machine {

struct UnpackLimits {
  uint64_t memberBytes = uint64_t{512} << 20;  // unpack_member_limit
  uint64_t totalBytes = uint64_t{1} << 30;     // unpack_total_limit
  // Entries an archive may list, read or not: the names alone take memory.
  uint32_t members = 100000;
};

}  // namespace machine
