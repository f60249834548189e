// Seam: filled in by the work that owns examine.h.
#include "scan/examine.h"

namespace kestrum {

bool InComFirstBytes([[maybe_unused]] uint8_t firstByte) {
  return false;
}
void ExamineFile() {}
void TestFile() {}
void PiggybackCheck() {}
void WriteReportLine() {}
void ResetExamineState() {}

}  // namespace kestrum
