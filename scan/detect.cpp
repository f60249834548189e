// The virus test of the open work file; in remove mode the finding is
// disposed of here.
#include "scan/detect.h"

#include <cstdint>
#include <optional>

#include "rtl/files.h"
#include "rtl/halt.h"
#include "rtl/integration.h"
#include "rtl/io_result.h"
#include "scan/examine.h"
#include "scan/program_state.h"
#include "virus/signature.h"

namespace kestrum {

namespace {

// The probe of the work file at `offset`; one that cannot be read in full
// never matches.
bool ProbeMatchesAt(int32_t offset) {
  rtl::Seek(WorkFile, static_cast<uint32_t>(offset));
  uint8_t probe[virus::kProbeBytes] = {};
  if (rtl::BlockRead(WorkFile, probe, virus::kProbeBytes) != virus::kProbeBytes) return false;
  return virus::ProbeMatches(probe);
}

}  // namespace

void DetectVirus() {
  VirusName.clear();
  Infected = false;
  if (FileSize > 110) {
    FileHeader.fill(0);
    rtl::Seek(WorkFile, 0);
    rtl::BlockRead(WorkFile, FileHeader.data(), 100);
  }
  if (const std::optional<int32_t> probe = virus::ProbeOffset(FileHeader, FileSize);
      probe && ProbeMatchesAt(*probe)) {
    VirusName = std::string(virus::kVirusName).substr(0, 12);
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
        case Disposal::kProceed:
          RenameInfected();
          break;
        case Disposal::kSkip:
          Disposed = true;
          Outcome = ". The virus was NOT removed.";
          rtl::NoteFindingFate(rtl::Fate::kSkipped);
          break;
        case Disposal::kAll:
          AskEach = false;
          RenameInfected();
          break;
        case Disposal::kQuit:
          // Quit leaves the file as it was: open handle given back, name kept.
          rtl::Close(WorkFile);
          rtl::IoResult();
          rtl::NoteFindingFate(rtl::Fate::kSkipped);
          rtl::NoteWalkQuit(rtl::Quit::kDisposal);
          rtl::Halt(0);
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
