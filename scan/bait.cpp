// Seam: filled in by the work that owns bait.h.
#include "scan/bait.h"

namespace kestrum {

std::string MakeBaitName() {
  return {};
}
void BaitTest() {}

}  // namespace kestrum
