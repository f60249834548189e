#include "app/launcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli.h"
#include "app/demo_drive.h"
#include "app/run_record.h"
#include "machine/core/cp437.h"
#include "machine/core/error_line.h"
#include "machine/core/host_calls.h"
#include "machine/core/host_error.h"
#include "machine/core/stop_signals.h"
#include "machine/pc/machine.h"
#include "machine/video/video.h"
#include "scan/initial_data.h"
#include "scan/program_body.h"

namespace kestrum::app {

namespace {

struct RunEnd {
  int programCode = 0;
  int status = 0;
  std::string error;  // the machine's error at the end, when the run did not do all it should
};

// Builds the machine, runs the program on it, and gives the terminal back
// before any error is reported, so that the message is not painted over.
RunEnd RunOnMachine(const machine::MachineConfig& config) {
  // Headless console lines go to a pipe as often as not; a reader that quits
  // early gives write errors that the machine reports at the end, not a
  // SIGPIPE that ends the scan between a rename and its report line.
  if (config.headless) std::signal(SIGPIPE, SIG_IGN);
  // The machine's destructor finishes it and stops it being the current one,
  // also when the run throws: that happens before the caller reports.
  auto pc = std::make_unique<machine::Machine>(config);
  machine::SetCurrent(pc.get());
  LoadKestrum(*pc);
  int code = 0;
  try {
    code = RunKestrum();
  } catch (const machine::Stopped&) {
    // What the walk had counted goes into the record, and the screen files
    // are written, before the process ends by the signal.
    TellCountsOfAStoppedRun();
    pc->Finish();
    throw;
  }
  pc->Finish();
  // A screen file that could not be written has been reported on standard
  // error by Finish; the run did not do all it was asked, so it cannot end 0.
  const bool filesLost = !pc->video().FinishError().empty();
  // The program file left without its name: the user's program is not
  // where it belongs, so the run cannot end as if it were.
  if (!pc->ProgramFileError().empty()) {
    return {code, machine::host_status::kIoError, pc->ProgramFileError()};
  }
  return {code, filesLost ? machine::host_status::kIoError : code, {}};
}

constexpr std::string_view kPrefix = "kestrum: ";

// The findings file the launcher opened, closed when the run is done.
struct UniqueFindings {
  int fd = -1;
  UniqueFindings() = default;
  UniqueFindings(const UniqueFindings&) = delete;
  UniqueFindings& operator=(const UniqueFindings&) = delete;
  ~UniqueFindings() { Close(); }
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// One readable line, without the program's name in front.
std::string BareLine(std::string message) {
  message = machine::ErrorLine(std::move(message));
  if (message.starts_with(kPrefix)) message.erase(0, kPrefix.size());
  return message;
}

// One readable line, with the program's name in front exactly once.
std::string OneLine(std::string message) {
  return std::string(kPrefix) + BareLine(std::move(message));
}

// The program's parameters as the user typed them.
std::string ParametersText(const machine::MachineConfig& config) {
  std::string text;
  for (const std::string& arg : config.programArgs) {
    if (!text.empty()) text += ' ';
    text += machine::cp437::ToUtf8(arg);
  }
  return text;
}

// Where the findings record goes: standard output (then the console lines go
// to standard error), a file (`owned` holds it), or nowhere (-1).
int OpenFindings(CommandLine& commandLine, UniqueFindings& owned) {
  const std::string& target = commandLine.findings;
  if (target.empty()) return -1;
  if (target == "-") {
    if (!commandLine.config.headless) {
      throw machine::HostError(machine::host_status::kUsage,
                               "--findings - wants --headless: the terminal shows the screen on "
                               "standard output");
    }
    commandLine.config.consoleOut = &std::cerr;
    std::cout.flush();
    return STDOUT_FILENO;
  }
  owned.fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (owned.fd < 0) {
    throw machine::HostError(
        machine::host_status::kIoError,
        "cannot write the findings record " + target + ": " + std::strerror(errno));
  }
  return owned.fd;
}

}  // namespace

void LoadKestrum(machine::Machine& pc) {
  pc.LoadProgram(machine::ProgramInitialData{&InstalledSite, &InstalledHandoff});
}

int RunLauncher(int argc, char** argv) {
  machine::host_calls::ReportAtExitWhenAsked();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  int status = 0;
  std::string error;
  UniqueFindings findingsFile;
  std::optional<RunRecorder> recorder;
  std::optional<int> programCode;
  bool statusFindings = false;
  int stoppedBy = 0;
  try {
    CommandLine commandLine = ParseCommandLine(args);
    for (const std::string& warning : commandLine.warnings) std::cerr << OneLine(warning) << '\n';
    if (commandLine.help) {
      std::cout << HelpText();
      return 0;
    }
    if (commandLine.version) {
      std::cout << "kestrum " << kVersion << "\n";
      return 0;
    }
    statusFindings = commandLine.statusFindings;
    std::optional<DemoDrive> demo;
    if (commandLine.demo) {
      demo.emplace();
      demo->Attach(commandLine.config);
    }
    const int records = OpenFindings(commandLine, findingsFile);
    // After the demo drive's clean-up went in, so that ending by the signal
    // still removes it.
    machine::stop_signals::Catch();
    recorder.emplace(records, commandLine.config.headless ? &std::cerr : nullptr,
                     ParametersText(commandLine.config),
                     commandLine.findings == "-" ? "to standard output" : commandLine.findings);
    recorder->SetNotices(&std::cerr);
    commandLine.config.reports = &*recorder;
    const RunEnd end = RunOnMachine(commandLine.config);
    programCode = end.programCode;
    status = end.status;
    error = end.error;
  } catch (const machine::Stopped& e) {
    status = e.status();
    error = e.what();
    stoppedBy = e.signal();
  } catch (const machine::HostError& e) {
    status = e.status() >= 64 ? e.status() : machine::host_status::kSoftware;
    error = e.what();
  } catch (const std::exception& e) {
    status = machine::host_status::kSoftware;
    error = std::string("internal error: ") + e.what();
  } catch (...) {
    status = machine::host_status::kSoftware;
    error = "internal error";
  }
  if (recorder) {
    if (statusFindings && status < 64) status = recorder->FindingsStatus();
    // The record names the error as the line on standard error does, without
    // the program's name in front.
    recorder->Finish(programCode, status, error.empty() ? error : BareLine(error), stoppedBy);
    if (!recorder->WriteError().empty() && error.empty()) {
      status = machine::host_status::kIoError;
      error = recorder->WriteError();
    }
  }
  if (!error.empty()) {
    std::cout.flush();
    std::cerr << OneLine(error) << std::endl;
  }
  // A signal that came after the program's end (or that ended it) ends the
  // process as that signal would, now that everything owed is written.
  std::cout.flush();
  findingsFile.Close();
  machine::stop_signals::EndByCaught();
  return status;
}

}  // namespace kestrum::app
