// Seam: filled in by the work that owns walk.h.
#include "scan/walk.h"

namespace kestrum {

void CountFiles([[maybe_unused]] const std::string& path) {}
void WalkTree([[maybe_unused]] const std::string& path) {}
void ScanDirectory([[maybe_unused]] const std::string& path) {}
void ScanFiles() {}
void DrawProgress() {}
void PollKeys() {}
void ResetWalkState() {}

}  // namespace kestrum
