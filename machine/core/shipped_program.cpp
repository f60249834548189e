// Seam: the program file's bytes come from the build of KESTRUM.EXE.
#include "machine/core/shipped_program.h"

namespace machine {

const std::vector<uint8_t>& ShippedProgramFile() {
  static const std::vector<uint8_t> none;
  return none;
}

}  // namespace machine
