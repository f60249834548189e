#pragma once
// HALDOR.RPT: its creation with the header, the summary, and the viewer.
#include <cstdint>
#include <string>

namespace kestrum {

// The report's first line, from the date read at start-up.
std::string ReportHeaderLine();
// The full name of the report file: ReportDir + "HALDOR.RPT".
std::string ReportFileName();
// Free bytes of the target drive (the letter of TargetRoot), as DOS reports
// them: -1 when DOS rejects the drive.
int32_t TargetDriveFree();

void OpenReport();
void ShowSummary();
void ViewReport();

}  // namespace kestrum
