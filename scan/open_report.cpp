// HALDOR.RPT is created at the first finding of a pass, with its dated header;
// the space it takes is booked so that the piggyback test does not take the
// report for a virus.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "rtl/files.h"
#include "rtl/halt.h"
#include "rtl/io_result.h"
#include "scan/program_body.h"
#include "scan/program_state.h"
#include "scan/report.h"
#include "system/environment.h"

namespace kestrum {

namespace {

const std::array<const char*, 12> kReportMonthNames{"Jan.", "Feb.", "Mar.", "Apr.", "May",  "June",
                                                    "July", "Aug.", "Sep.", "Oct.", "Nov.", "Dec."};

bool IsUnusableMedium(uint16_t code) {
  return (code >= 154 && code <= 158) || code == 162;
}

}  // namespace

// Free bytes on the drive of TargetRoot, in the form that ExpectedFree and PiggybackCheck compare.
int32_t TargetDriveFree() {
  // Masking with DFh folds case, so both "C:\" and "c:\" give 3; an empty root gives 0, the
  // current drive.
  const uint8_t drive =
      TargetRoot.empty() ? 0 : static_cast<uint8_t>((TargetRoot[0] & 0xDF) - 'A' + 1);
  const int64_t freeBytes = rtl::DiskFree(drive);
  // Free space beyond INT32_MAX is held at that value, so changes above it do not show.
  return static_cast<int32_t>(std::clamp<int64_t>(freeBytes, -1, INT32_MAX));
}

std::string ReportFileName() {
  return ReportDir + "HALDOR.RPT";
}

std::string ReportHeaderLine() {
  const std::string month =
      (StartMonth >= 1 && StartMonth <= 12) ? kReportMonthNames[StartMonth - 1u] : "";
  return "HALDOR REPORT, Dated " + month + " " + std::to_string(StartDay) + " " +
         std::to_string(StartYear);
}

void OpenReport() {
  const int32_t before = TargetDriveFree();
  if (!ReportOpened) {
    // Set even when NoReport is on or the file cannot be created, so creation is tried once per
    // pass; RunOnePass clears it.
    ReportOpened = true;
    if (!NoReport) {
      rtl::Assign(ReportFile, ReportFileName());
      rtl::Rewrite(ReportFile);
      if (ReportFile.open) {
        rtl::WriteLine(ReportFile, ReportHeaderLine());
        rtl::WriteLine(ReportFile, "");
        rtl::Close(ReportFile);
      }
      // Other error codes are dropped here and the pass goes on.
      if (IsUnusableMedium(rtl::IoResult())) {
        ConsoleLine("");
        ConsoleLine("Cannot read or write to target. Unusable media or bad drive.");
        rtl::Halt(0);
      }
    }
  }
  const int32_t after = TargetDriveFree();
  // Only the drop between the two measurements is booked. With 10000 expected, 9500 before and
  // 8476 after, 8976 is now expected, so the 500 bytes lost earlier still trip PiggybackCheck.
  const int64_t expected = int64_t{ExpectedFree} - (int64_t{before} - int64_t{after});
  ExpectedFree = static_cast<int32_t>(std::clamp<int64_t>(expected, INT32_MIN, INT32_MAX));
}

}  // namespace kestrum
