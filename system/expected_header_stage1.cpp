// The first build stage: no header is known yet. This build only runs in the
// build mode, which writes the header source text from KESTRUM.EXE and ends
// before the header is used.
#include "system/self_integrity.h"

namespace kestrum {

void FillExpectedHeader() {
  ExpectedHeader = {};
}

}  // namespace kestrum
