// Seam: filled in by the work that owns handoff.h.
#include "scan/handoff.h"

namespace kestrum {

void CleanBootHandoff() {}

}  // namespace kestrum
