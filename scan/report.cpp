// Seam: filled in by the work that owns report.h.
#include "scan/report.h"

namespace kestrum {

void OpenReport() {}
void ShowSummary() {}
void ViewReport() {}

}  // namespace kestrum
