// Seam: filled in by the work that owns select_target.h.
#include "scan/select_target.h"

namespace kestrum {

void SelectTarget() {}

}  // namespace kestrum
