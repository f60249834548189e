#pragma once
// The findings record of one run, as JSON Lines: a `finding` line per
// infected file and a `diskette` line per diskette pass as they happen, and
// one `run` line at the end. Also the headless console's "kestrum: screen:"
// lines, and the status that --status findings gives.
#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/batch/line_file.h"
#include "machine/integration/guest_reports.h"

namespace kestrum::app {

class RunRecorder final : public machine::GuestReports {
 public:
  // `records`: the file where the lines go (-1: nowhere), each line whole or
  // not at all; `screenLines`: where the
  // message boxes are told (null: nowhere); `parameters`: the program's
  // command line as the user typed it; `recordsName`: where the lines go, as
  // the error line names it.
  RunRecorder(int records, std::ostream* screenLines, std::string parameters,
              std::string recordsName = "to standard output");

  void DriveAttached(const machine::DriveReport& drive) override;
  void Finding(const machine::FindingReport& finding) override;
  bool WantsFileDigests() const override { return records_ >= 0; }
  void MessageShown(int row, const std::string& text) override;
  void FolderLeftOut(const std::string& dosPath) override;
  void WalkBegins(const std::string& target) override;
  void PassEnded(const machine::PassReport& pass) override;
  void Alarm(machine::GuestAlarm alarm) override;
  void RunEnds(uint32_t filesProcessed, uint32_t infections) override;
  void WalkQuit(machine::GuestQuit how) override;
  void HostProblem(const std::string& path, const std::string& error) override;
  void ImageProblem(const std::string& image, const std::string& imagePath,
                    const std::string& error) override;
  void NotScanned(const machine::NotScannedReport& what) override;
  void Notice(const std::string& line) override;

  // Where the machine's notices for the user go as "kestrum: " lines (null: nowhere).
  void SetNotices(std::ostream* notices) { notices_ = notices; }

  // --status findings: 1 when anything was found (an alarm of a virus at work
  // included), 2 when no walk began, a walk was cut short, something was
  // not scanned or a problem was met inside an image, else 0.
  int FindingsStatus() const;

  // Writes the run line. `exitCode`: the program's own, when it ended;
  // `error`: the machine's error that ended the run instead; `stoppedBy`:
  // the signal that stopped it, or 0.
  void Finish(std::optional<int> exitCode, int status, const std::string& error, int stoppedBy = 0);

  // A line that could not be written, or empty.
  const std::string& WriteError() const { return writeError_; }

 private:
  void Emit(const std::string& line);

  int records_;
  batch::LineFile lines_;
  std::ostream* screenLines_;
  std::string parameters_;
  std::string recordsName_;
  std::chrono::steady_clock::time_point started_;
  std::vector<machine::DriveReport> drives_;
  std::vector<std::pair<int, std::string>> messages_;
  std::vector<std::string> skippedFolders_;
  struct HostErrorLine {
    std::string path;       // the host file, or the image
    std::string imagePath;  // the DOS path inside the image; empty for a host file
    std::string error;
    bool operator==(const HostErrorLine&) const = default;
  };
  void NoteHostError(HostErrorLine line);
  std::vector<HostErrorLine> hostErrors_;
  std::vector<std::string> alarms_;
  std::vector<machine::NotScannedReport> notScanned_;
  std::ostream* notices_ = nullptr;
  bool memoryWarningDeclined_ = false;
  bool walkBegan_ = false;
  bool passOpen_ = false;
  // Why a walk was cut short: "esc", "quit", "piggyback", "halted", "input",
  // "error"; empty when every walk ran to its end.
  std::string interrupted_;
  uint64_t findingsBeforePass_ = 0;
  bool virusAtWork_ = false;
  // A problem met inside an image (a damaged folder, a sector past its end):
  // part of it may not have been scanned.
  bool imageProblem_ = false;
  uint64_t findings_ = 0;
  uint64_t filesProcessed_ = 0;
  uint64_t infections_ = 0;
  std::string writeError_;
};

}  // namespace kestrum::app
