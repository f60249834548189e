// The signature of "Big Morlap": a near jump at the start, a jump target 2251
// to 2499 bytes before the end of the file, and four fixed bytes just behind
// the target. In remove mode the finding is disposed of here.
#include "virus/signature.h"

#include <cstdint>

#include "scan/examine.h"
#include "scan/program_state.h"
#include "system/rtl/files.h"
#include "system/rtl/halt.h"
#include "system/rtl/integration.h"
#include "system/rtl/io_result.h"

namespace kestrum {

namespace {

constexpr uint8_t kNearJump = 0xE9;
constexpr int32_t kWindowLow = 2250;   // exclusive
constexpr int32_t kWindowHigh = 2500;  // exclusive
constexpr uint16_t kProbeWord1 = 0x5190;
constexpr uint16_t kProbeWord2 = 0x01BE;

}  // namespace

bool MatchSignatureAt(int32_t offset, uint16_t word1, uint16_t word2, const std::string& name) {
  rtl::Seek(WorkFile, static_cast<uint32_t>(offset));
  uint8_t probe[4] = {0, 0, 0, 0};
  // A probe that cannot be read in full never matches.
  if (rtl::BlockRead(WorkFile, probe, 4) != 4) return false;
  const uint16_t first = static_cast<uint16_t>(probe[0] | (probe[1] << 8));
  const uint16_t second = static_cast<uint16_t>(probe[2] | (probe[3] << 8));
  if (first != word1 || second != word2) return false;
  VirusName = name.substr(0, 12);
  return true;
}

void DetectVirus() {
  VirusName.clear();
  Infected = false;
  if (FileSize > 110) {
    FileHeader.fill(0);
    rtl::Seek(WorkFile, 0);
    rtl::BlockRead(WorkFile, FileHeader.data(), 100);
  }
  if (FileHeader[0] == kNearJump) {
    const uint16_t displacement = static_cast<uint16_t>(FileHeader[1] | (FileHeader[2] << 8));
    const int32_t distance = FileSize - int32_t{displacement};
    if (distance > kWindowLow && distance < kWindowHigh) {
      MatchSignatureAt(int32_t{displacement} + 7, kProbeWord1, kProbeWord2, "Big Morlap");
    }
  }
  if (!VirusName.empty()) Infected = true;
  if (Infected) rtl::NoteFindingFound(CurrentPath);
  if (!RemoveMode) {
    if (Infected) rtl::NoteFindingFate(rtl::Fate::kReported);
    rtl::IoResult();
    return;
  }

  if (Infected) {
    if (AskEach) {
      switch (AskDisposal()) {
        case 1:
          RenameInfected();
          break;
        case 2:
          Disposed = true;
          Outcome = ". The virus was NOT removed.";
          rtl::NoteFindingFate(rtl::Fate::kSkipped);
          break;
        case 3:
          AskEach = false;
          RenameInfected();
          break;
        case 4:
          // Quit leaves the file as it was: open handle given back, name kept.
          rtl::Close(WorkFile);
          rtl::IoResult();
          rtl::NoteFindingFate(rtl::Fate::kSkipped);
          rtl::Halt(0);
        default:
          break;
      }
    } else {
      RenameInfected();
    }
  }

  if (WorkFile.open) rtl::Close(WorkFile);
  rtl::SetFAttr(WorkFile.name, FileAttr);
  rtl::IoResult();
}

void ResetVirusState() {
  AskEach = true;
  DisposalMenu = MenuRecord{};
}

}  // namespace kestrum
