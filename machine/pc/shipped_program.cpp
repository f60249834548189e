#include "machine/pc/shipped_program.h"

namespace machine {

const std::vector<uint8_t>& ShippedProgramFile() {
  // The bytes of KESTRUM.EXE as tools/mzgen wrote them for this build.
  static const std::vector<uint8_t> bytes = {
#include "kestrum_exe.inc"
  };
  return bytes;
}

}  // namespace machine
