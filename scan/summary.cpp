// The summary at every end of the program: the count of findings, and the
// time and speed of the pass, on the console and at the end of the report.
#include <cmath>
#include <string>

#include "rtl/files.h"
#include "rtl/io_result.h"
#include "scan/program_body.h"
#include "scan/program_state.h"
#include "scan/report.h"
#include "system/timing.h"

namespace kestrum {

void ShowSummary() {
  ElapsedTimeText();
  const std::string verdict = RemoveMode ? "found or removed." : "found.";
  const std::string countLine = std::to_string(InfectedCount) + " virus or inoculations " + verdict;
  const std::string filesLine =
      std::to_string(FilesProcessed) + " file(s) processed in " + ElapsedText;

  if (InfectedCount > 0) {
    ConsoleLine("");
    ConsoleLine(countLine);
    if (!NoReport) {
      rtl::Assign(ReportFile, ReportFileName());
      rtl::Append(ReportFile);
      if (ReportFile.open) {
        rtl::WriteLine(ReportFile, "");
        rtl::WriteLine(ReportFile, countLine);
        rtl::WriteLine(ReportFile, filesLine);
        rtl::Close(ReportFile);
      }
    }
  }

  if (ElapsedSeconds > 0 && FilesProcessed > 10) {
    const double speed = static_cast<double>(FilesProcessed) / ElapsedSeconds * 60.0;
    ConsoleLine("");
    ConsoleLine(filesLine);
    ConsoleLine("At " + std::to_string(std::llround(speed)) + " files/minute.");
  }
  rtl::IoResult();
}

}  // namespace kestrum
