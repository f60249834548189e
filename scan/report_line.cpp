// The result lines of an infected file, and the report line appended with its
// free-space change booked against ExpectedFree.
#include <algorithm>
#include <cstdint>
#include <string>

#include "rtl/files.h"
#include "rtl/io_result.h"
#include "scan/examine.h"
#include "scan/program_state.h"
#include "scan/report.h"

namespace kestrum {

std::string ScreenResultLine(const std::string& name) {
  return name + ", is infected by " + VirusName + (RemoveMode ? Outcome : std::string("."));
}

std::string ReportResultLine() {
  return CurrentPath + ", is infected by " + VirusName + (RemoveMode ? Outcome : std::string());
}

void WriteReportLine() {
  const int32_t before = TargetDriveFree();
  if (!NoReport) {
    rtl::Assign(ReportFile, ReportFileName());
    rtl::Append(ReportFile);
    if (ReportFile.open) {
      rtl::WriteLine(ReportFile, ReportResultLine());
      rtl::Close(ReportFile);
    }
  }
  const int32_t after = TargetDriveFree();
  const int64_t expected = int64_t{ExpectedFree} - (int64_t{before} - int64_t{after});
  ExpectedFree = static_cast<int32_t>(std::clamp<int64_t>(expected, INT32_MIN, INT32_MAX));
  rtl::IoResult();
}

}  // namespace kestrum
