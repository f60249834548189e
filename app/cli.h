#pragma once
// The host command line: host options first, then the program's own
// parameters exactly as DOS would hand them over.
#include <string>
#include <vector>

#include "machine/pc/machine_config.h"

namespace kestrum::app {

inline constexpr const char* kVersion = "0.1.0";

struct CommandLine {
  machine::MachineConfig config;
  bool help = false;
  bool version = false;
  bool demo = false;
  // The options were given the C: drive explicitly (--drive C=...).
  bool driveCGiven = false;
  // --findings: where the records go ("-" standard output); empty: nowhere.
  std::string findings;
  // --status findings: the end of the run as other scanners report it.
  bool statusFindings = false;
  // One line each, for standard error before the run.
  std::vector<std::string> warnings;
};

// Splits the arguments (without the executable's name) into host options and
// program parameters and parses the host options. Throws machine::HostError:
// 64 for a wrong option, a bad letter or flag or a bad setting, 66 for a drive
// path that does not exist.
CommandLine ParseCommandLine(const std::vector<std::string>& args);
// The options that give the parts of the machine's configuration, by which
// the machine's refusals name them.
machine::ConfigNames OptionNames();

// The text of --help: every option and every machine setting (help_text.cpp).
std::string HelpText();

}  // namespace kestrum::app
