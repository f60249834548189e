#include "app/cli.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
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

// The raw values of the host options, as CLI11 collects them. The options
// are the manual's table (app/manual_options.cpp), declared from it, so the
// parser takes exactly what --help and the completions offer.
class RawOptions {
 public:
  // Every option of the table: a flag, or one that takes a value and may be
  // given more than once (where one value counts, the last one does).
  void Declare(CLI::App& app) {
    app.set_help_flag();  // --help is ours: it is rendered from the manual
    app.allow_extras(false);
    for (const manual::Option& option : manual::HostOptions()) {
      const std::string name = std::string("--") + option.name;
      if (option.value) {
        app.add_option(name, values_[option.name])->allow_extra_args(false)->take_all();
      } else {
        app.add_flag(name, flags_[option.name]);
      }
    }
  }
  const std::vector<std::string>& All(const char* name) const { return Find(values_, name); }
  // The last value given, or "" when there is none.
  std::string Last(const char* name) const {
    const std::vector<std::string>& all = All(name);
    return all.empty() ? std::string() : all.back();
  }
  bool Flag(const char* name) const { return Find(flags_, name); }

 private:
  template <typename Map>
  static const typename Map::mapped_type& Find(const Map& map, const char* name) {
    const auto it = map.find(name);
    if (it == map.end()) {
      throw HostError(host_status::kSoftware,
                      std::string("the manual has no host option --") + name + " of this kind");
    }
    return it->second;
  }
  std::map<std::string, std::vector<std::string>> values_;
  std::map<std::string, bool> flags_;
};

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
  raw.Declare(app);
  std::vector<const char*> argv{"kestrum"};
  for (const std::string& h : host) argv.push_back(h.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    Usage(e.what());
  }

  CommandLine result;
  result.help = raw.Flag("help");
  result.version = raw.Flag("version");
  if (result.help || result.version) return result;
  result.demo = raw.Flag("demo");
  if (!afterSeparator) {
    if (std::string warning = cli_hints::MisplacedOptions(program); !warning.empty()) {
      result.warnings.push_back(warning);
    }
    if (!result.demo) cli_hints::RefuseHostPaths(args, program);
  }
  machine::MachineConfig& config = result.config;
  config.names = OptionNames();
  for (const std::string& param : program) config.programArgs.push_back(DosText(param));
  config.headless = raw.Flag("headless");
  config.keys = raw.Last("keys");
  config.screenFile = raw.Last("screen");
  config.screenAttrsFile = raw.Last("screen-attrs");
  config.screenLogFile = raw.Last("screen-log");
  config.screenshotFile = raw.Last("screenshot");
  config.recordFile = raw.Last("record");
  for (const std::string& d : raw.All("drive")) cli_drives::AddDrive(result, d);
  for (const std::string& h : raw.All("hdd")) cli_drives::AddHdd(result, h);
  cli_drives::RefuseSharedImages(result);
  if (const std::string dir = raw.Last("program-drive"); !dir.empty()) {
    cli_drives::SetProgramDrive(result, dir);
  }
  for (const machine::DriveSpec& spec : config.drives) {
    if (config.programDrive != 0 && spec.letter == config.programDrive) {
      Usage(std::string("--program-drive takes ") + spec.letter + ": which --drive names too");
    }
  }
  if (const std::string start = raw.Last("start"); !start.empty()) {
    config.startDir = cli_drives::StartDir(DosText(start));
  }
  for (const std::string& file : raw.All("machine"))
    machine::LoadSettingsFile(config.settings, file);
  for (const std::string& set : raw.All("set")) {
    std::string key, value;
    SplitPair("set", set, key, value);
    machine::ApplySetting(config.settings, key, value);
  }
  for (const std::string& env : raw.All("env")) {
    std::string name, value;
    SplitPair("env", env, name, value);
    // COMMAND.COM stores names upper-cased; the program looks them up so.
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    config.env.emplace_back(DosText(name), DosText(value));
  }
  for (const std::string& answer : raw.All("answer")) {
    // The text ends at the first "=": the keys may well hold one.
    const size_t eq = answer.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == answer.size()) {
      Usage("--answer wants 'TEXT=KEYS': '" + answer + "'");
    }
    config.answers.push_back({answer.substr(0, eq), answer.substr(eq + 1)});
  }
  const bool removeAll = raw.Flag("remove-all");
  if (removeAll && !raw.Flag("unattended"))
    Usage("--remove-all answers for --unattended; give both");
  if (raw.Flag("unattended")) {
    for (machine::AnswerSpec& spec : UnattendedAnswers(removeAll)) {
      config.answers.push_back(std::move(spec));
    }
  }
  const std::string status = raw.Last("status");
  if (!status.empty() && status != "findings") {
    Usage("--status takes 'findings', not '" + status + "'");
  }
  result.statusFindings = status == "findings";
  result.findings = raw.Last("findings");
  cli_drives::RefuseOutputsOverImages(result);
  if (result.demo && result.driveCGiven)
    Usage("--demo brings its own C: drive; drop --drive C=...");
  return result;
}

}  // namespace kestrum::app
