// Seam: filled in by the work that owns signature.h.
#include "virus/signature.h"

namespace kestrum {

void DetectVirus() {}
bool MatchSignatureAt([[maybe_unused]] int32_t offset, [[maybe_unused]] uint16_t word1,
                      [[maybe_unused]] uint16_t word2, [[maybe_unused]] const std::string& name) {
  return false;
}
uint8_t AskDisposal() {
  return 0;
}
void ShowInfectedLine([[maybe_unused]] const std::string& name,
                      [[maybe_unused]] const std::string& phrase,
                      [[maybe_unused]] const std::string& virus) {}
void RenameInfected() {}
void ResetVirusState() {}

}  // namespace kestrum
