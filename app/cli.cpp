#include "app/cli.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app/cli_drives.h"
#include "app/cli_hints.h"
#include "app/manual.h"
#include "app/unattended.h"
#include "machine/core/cp437.h"
#include "machine/core/host_error.h"

namespace kestrum::app {

namespace {

using cli_drives::Usage;
using machine::HostError;
namespace host_status = machine::host_status;

// The raw values of the host options, as CLI11 collects them.
struct RawOptions {
  std::vector<std::string> drives, hdds, machines, sets, envs, answers;
  std::string programDrive, start, keys, screen, screenAttrs, screenLog, findings, status;
  std::string screenshot, record;
  bool headless = false, help = false, version = false, demo = false;
  bool unattended = false, removeAll = false;
};

// Binds each host option to its raw value. What the options mean, and which
// of them take a value, is in the manual's table (app/manual_options.cpp).
void DeclareOptions(CLI::App& app, RawOptions& raw) {
  app.set_help_flag();  // --help is ours: it is rendered from the manual
  app.allow_extras(false);
  auto many = [&app](const char* name, std::vector<std::string>& values) {
    app.add_option(name, values)->allow_extra_args(false)->take_all();
  };
  auto last = [&app](const char* name, std::string& value) {
    app.add_option(name, value)->take_last();
  };
  many("--drive", raw.drives);
  many("--hdd", raw.hdds);
  last("--program-drive", raw.programDrive);
  last("--start", raw.start);
  many("--machine", raw.machines);
  many("--set", raw.sets);
  many("--env", raw.envs);
  app.add_flag("--headless", raw.headless);
  last("--keys", raw.keys);
  last("--screen", raw.screen);
  last("--screen-attrs", raw.screenAttrs);
  last("--screen-log", raw.screenLog);
  last("--screenshot", raw.screenshot);
  last("--record", raw.record);
  last("--findings", raw.findings);
  last("--status", raw.status);
  many("--answer", raw.answers);
  app.add_flag("--unattended", raw.unattended);
  app.add_flag("--remove-all", raw.removeAll);
  app.add_flag("--demo", raw.demo);
  app.add_flag("--help", raw.help);
  app.add_flag("--version", raw.version);
}

void SplitPair(const std::string& option, const std::string& value, std::string& name,
               std::string& rest) {
  const size_t eq = value.find('=');
  if (eq == std::string::npos || eq == 0) {
    Usage("--" + option + " wants NAME=VALUE: '" + value + "'");
  }
  name = value.substr(0, eq);
  rest = value.substr(eq + 1);
}

// Text the program sees as DOS text: the terminal's UTF-8 becomes the code
// page 437 bytes a DOS keyboard would have typed. Text that is not UTF-8, or
// holds a character the code page lacks, is handed over byte for byte.
std::string DosText(const std::string& text) {
  const std::optional<std::string> bytes = machine::cp437::FromUtf8(text);
  return bytes ? *bytes : text;
}

// Host options come first; the first argument that is not one, and all after
// a lone "--", belong to the program. Every host option is handed on in its
// "--name=value" form, so that a value that starts with a dash stays a value.
// Returns whether the program's part began at a lone "--".
bool SplitArguments(const std::vector<std::string>& args, std::vector<std::string>& host,
                    std::vector<std::string>& program) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (arg == "--") {
      program.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      return true;
    }
    if (arg.size() == 2 && arg[0] == '-') {
      if (const manual::Option* alias = manual::FindHostAlias(arg[1])) {
        arg = std::string("--") + alias->name;
      }
    }
    if (arg.size() <= 2 || arg.compare(0, 2, "--") != 0) {
      program.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      return false;
    }
    const size_t eq = arg.find('=');
    const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    const manual::Option* option = manual::FindHostOption(name);
    if (!option) Usage("unknown option --" + name + " (see kestrum --help)");
    if (!option->value) {
      if (eq != std::string::npos) Usage("--" + name + " takes no value");
      host.push_back(arg);
      continue;
    }
    std::string value;
    if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
    } else {
      if (i + 1 >= args.size()) Usage("--" + name + " wants a value");
      value = args[++i];
    }
    if (value.empty()) {
      // "--name=" alone would let the parser take the next argument as the
      // value (an empty $VAR would swallow the --drive after it): an empty
      // value goes as an argument of its own.
      host.push_back("--" + name);
      host.push_back(value);
    } else {
      host.push_back("--" + name + "=" + value);
    }
  }
  return false;
}

}  // namespace

machine::ConfigNames OptionNames() {
  return machine::ConfigNames{"--drive", "--hdd", "--program-drive", "--start"};
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  std::vector<std::string> host, program;
  const bool afterSeparator = SplitArguments(args, host, program);

  CLI::App app;
  RawOptions raw;
  DeclareOptions(app, raw);
  std::vector<const char*> argv{"kestrum"};
  for (const std::string& h : host) argv.push_back(h.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    Usage(e.what());
  }

  CommandLine result;
  result.help = raw.help;
  result.version = raw.version;
  if (result.help || result.version) return result;
  result.demo = raw.demo;
  if (!afterSeparator) {
    if (std::string warning = cli_hints::MisplacedOptions(program); !warning.empty()) {
      result.warnings.push_back(warning);
    }
    if (!result.demo) cli_hints::RefuseHostPaths(args, program);
  }
  machine::MachineConfig& config = result.config;
  config.names = OptionNames();
  for (const std::string& param : program) config.programArgs.push_back(DosText(param));
  config.headless = raw.headless;
  config.keys = raw.keys;
  config.screenFile = raw.screen;
  config.screenAttrsFile = raw.screenAttrs;
  config.screenLogFile = raw.screenLog;
  config.screenshotFile = raw.screenshot;
  config.recordFile = raw.record;
  for (const std::string& d : raw.drives) cli_drives::AddDrive(result, d);
  for (const std::string& h : raw.hdds) cli_drives::AddHdd(result, h);
  cli_drives::RefuseSharedImages(result);
  if (!raw.programDrive.empty()) cli_drives::SetProgramDrive(result, raw.programDrive);
  for (const machine::DriveSpec& spec : config.drives) {
    if (config.programDrive != 0 && spec.letter == config.programDrive) {
      Usage(std::string("--program-drive takes ") + spec.letter + ": which --drive names too");
    }
  }
  if (!raw.start.empty()) config.startDir = cli_drives::StartDir(DosText(raw.start));
  for (const std::string& file : raw.machines) machine::LoadSettingsFile(config.settings, file);
  for (const std::string& set : raw.sets) {
    std::string key, value;
    SplitPair("set", set, key, value);
    machine::ApplySetting(config.settings, key, value);
  }
  for (const std::string& env : raw.envs) {
    std::string name, value;
    SplitPair("env", env, name, value);
    // COMMAND.COM stores names upper-cased; the program looks them up so.
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    config.env.emplace_back(DosText(name), DosText(value));
  }
  for (const std::string& answer : raw.answers) {
    // The text ends at the first "=": the keys may well hold one.
    const size_t eq = answer.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == answer.size()) {
      Usage("--answer wants 'TEXT=KEYS': '" + answer + "'");
    }
    config.answers.push_back({answer.substr(0, eq), answer.substr(eq + 1)});
  }
  if (raw.removeAll && !raw.unattended) Usage("--remove-all answers for --unattended; give both");
  if (raw.unattended) {
    for (machine::AnswerSpec& spec : UnattendedAnswers(raw.removeAll)) {
      config.answers.push_back(std::move(spec));
    }
  }
  if (!raw.status.empty() && raw.status != "findings") {
    Usage("--status takes 'findings', not '" + raw.status + "'");
  }
  result.statusFindings = raw.status == "findings";
  result.findings = raw.findings;
  cli_drives::RefuseOutputsOverImages(result);
  if (result.demo && result.driveCGiven)
    Usage("--demo brings its own C: drive; drop --drive C=...");
  return result;
}

}  // namespace kestrum::app
