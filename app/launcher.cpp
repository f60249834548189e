#include "app/launcher.h"

#include <csignal>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/demo_drive.h"
#include "machine/core/host_error.h"
#include "machine/core/machine.h"
#include "machine/video/video.h"
#include "scan/program_body.h"

namespace kestrum::app {

namespace {

// Builds the machine, runs the program on it, and gives the terminal back
// before any error is reported, so that the message is not painted over.
int RunOnMachine(const machine::MachineConfig& config) {
  // Headless console lines go to a pipe as often as not; a reader that quits
  // early gives write errors that the machine reports at the end, not a
  // SIGPIPE that ends the scan between a rename and its report line.
  if (config.headless) std::signal(SIGPIPE, SIG_IGN);
  // The machine's destructor finishes it and stops it being the current one,
  // also when the run throws: that happens before the caller reports.
  auto pc = std::make_unique<machine::Machine>(config);
  machine::SetCurrent(pc.get());
  const int code = RunKestrum();
  pc->Finish();
  // A screen file that could not be written has been reported on standard
  // error by Finish; the run did not do all it was asked, so it cannot end 0.
  const bool filesLost = !pc->video().FinishError().empty();
  return filesLost ? machine::host_status::kIoError : code;
}

// One line, with the program's name in front exactly once.
std::string OneLine(std::string message) {
  for (char& c : message) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  const std::string prefix = "kestrum: ";
  if (message.compare(0, prefix.size(), prefix) == 0) message.erase(0, prefix.size());
  return prefix + message;
}

}  // namespace

int RunLauncher(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  int status = 0;
  std::string error;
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
    std::optional<DemoDrive> demo;
    if (commandLine.demo) {
      demo.emplace();
      demo->Attach(commandLine.config);
    }
    status = RunOnMachine(commandLine.config);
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
  if (!error.empty()) {
    std::cout.flush();
    std::cerr << OneLine(error) << std::endl;
  }
  return status;
}

}  // namespace kestrum::app
