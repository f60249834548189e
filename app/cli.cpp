#include "app/cli.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app/cli_drives.h"
#include "app/help_text.h"
#include "app/unattended.h"
#include "machine/core/cp437.h"
#include "machine/core/host_error.h"

namespace kestrum::app {

namespace {

using cli_drives::Usage;
using machine::HostError;
namespace host_status = machine::host_status;

struct HostOption {
  const char* name;  // without the leading --
  bool takesValue;
};

constexpr HostOption kHostOptions[] = {
    {"drive", true},   {"hdd", true},      {"program-drive", true}, {"start", true},
    {"machine", true}, {"set", true},      {"env", true},           {"headless", false},
    {"keys", true},    {"screen", true},   {"screen-attrs", true},  {"screen-log", true},
    {"help", false},   {"version", false}, {"demo", false},         {"findings", true},
    {"status", true},  {"answer", true},   {"unattended", false},   {"remove-all", false},
};

const HostOption* FindHostOption(const std::string& name) {
  for (const HostOption& option : kHostOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

// The raw values of the host options, as CLI11 collects them.
struct RawOptions {
  std::vector<std::string> drives, hdds, machines, sets, envs, answers;
  std::string programDrive, start, keys, screen, screenAttrs, screenLog, findings, status;
  bool headless = false, help = false, version = false, demo = false;
  bool unattended = false, removeAll = false;
};

void DeclareOptions(CLI::App& app, RawOptions& raw) {
  app.set_help_flag();  // --help is ours: it also lists the machine settings
  app.allow_extras(false);
  app.add_option("--drive", raw.drives,
                 "DOS drive X is the host directory or disk image PATH. Flags: ro "
                 "(write-protected), remote (network drive), subst (substituted drive). "
                 "Given again for A or B, it queues a further diskette.")
      ->option_text("X=PATH[,FLAG]...")
      ->allow_extra_args(false)
      ->take_all();
  app.add_option("--hdd", raw.hdds,
                 "BIOS hard disk 80h+N (N is 0 or 1) is the partitioned image IMAGE; its "
                 "primary FAT partitions become the next free letters from C: on. Flag: ro "
                 "(write-protected).")
      ->option_text("N=IMAGE[,ro]")
      ->allow_extra_args(false)
      ->take_all();
  app.add_option("--program-drive", raw.programDrive,
                 "the program's own drive: host directory DIR as drive X, holding "
                 "X:\\KESTRUM.EXE (default: $XDG_DATA_HOME/kestrum or "
                 "~/.local/share/kestrum, on the letter after the highest other drive)")
      ->option_text("X=DIR")
      ->take_last();
  app.add_option("--start", raw.start,
                 "current drive and directory when the program starts (default C:\\)")
      ->option_text("X:\\DIR")
      ->take_last();
  app.add_option("--machine", raw.machines,
                 "machine settings from FILE: one key = value a line, # or ; comments")
      ->option_text("FILE")
      ->allow_extra_args(false)
      ->take_all();
  app.add_option("--set", raw.sets, "one machine setting; wins over --machine")
      ->option_text("KEY=VALUE")
      ->allow_extra_args(false)
      ->take_all();
  app.add_option("--env", raw.envs,
                 "one DOS environment variable (default PATH is the program drive's root, "
                 "COMSPEC is X:\\COMMAND.COM on the program drive)")
      ->option_text("NAME=VALUE")
      ->allow_extra_args(false)
      ->take_all();
  app.add_flag("--headless", raw.headless,
               "no terminal: the screen lives in memory, input comes only from --keys, and "
               "every finished console line is printed on standard output");
  app.add_option("--keys", raw.keys, "scripted input, used up before the real keyboard")
      ->option_text("SCRIPT")
      ->take_last();
  app.add_option("--screen", raw.screen, "at the end, write the final screen to FILE")
      ->option_text("FILE")
      ->take_last();
  app.add_option("--screen-attrs", raw.screenAttrs,
                 "at the end, write the screen's attributes to FILE (25 lines of 80 hex pairs)")
      ->option_text("FILE")
      ->take_last();
  app.add_option("--screen-log", raw.screenLog,
                 "append a snapshot of the screen at each wait that changed it, and at the end")
      ->option_text("FILE")
      ->take_last();
  app.add_option("--findings", raw.findings,
                 "write JSON Lines to FILE (- for standard output, console lines then go to "
                 "standard error): a finding record per infected file, a diskette record per "
                 "diskette of a series, a run record at the end")
      ->option_text("FILE")
      ->take_last();
  app.add_option("--status", raw.status,
                 "findings: end with 0 when nothing was found, 1 when something was, 2 when "
                 "nothing was scanned (64 to 74 unchanged); default: the program's exit code")
      ->option_text("findings")
      ->take_last();
  app.add_option("--answer", raw.answers,
                 "whenever the program waits without a time limit and the screen shows TEXT, "
                 "type KEYS (the --keys syntax); repeatable, tried in order after --keys")
      ->option_text("'TEXT=KEYS'")
      ->allow_extra_args(false)
      ->take_all();
  app.add_flag("--unattended", raw.unattended,
               "answer every question of the program with its harmless choice: no report "
               "viewer, a further diskette only while queued images remain, Skip at the "
               "disposal menu, No to a memory warning");
  app.add_flag("--remove-all", raw.removeAll,
               "with --unattended: All at the disposal menu (remove mode /R) in place of Skip");
  app.add_flag("--demo", raw.demo,
               "scan a freshly made demo drive as C: (sample programs in a temporary "
               "folder, removed at the end); with no program parameters it scans C:\\");
  app.add_flag("--help", raw.help, "show this text and end");
  app.add_flag("--version", raw.version, "show the version and end");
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
void SplitArguments(const std::vector<std::string>& args, std::vector<std::string>& host,
                    std::vector<std::string>& program) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      program.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      return;
    }
    if (arg.size() <= 2 || arg.compare(0, 2, "--") != 0) {
      program.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      return;
    }
    const size_t eq = arg.find('=');
    const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    const HostOption* option = FindHostOption(name);
    if (!option) Usage("unknown option --" + name + " (see kestrum --help)");
    if (!option->takesValue) {
      if (eq != std::string::npos) Usage("--" + name + " takes no value");
      host.push_back(arg);
    } else if (eq != std::string::npos) {
      host.push_back(arg);
    } else {
      if (i + 1 >= args.size()) Usage("--" + name + " wants a value");
      host.push_back(arg + "=" + args[++i]);
    }
  }
}

// One option of --help: its name in the left column, the description
// word-wrapped in the right one.
std::string WrapEntry(const std::string& head, const std::string& description) {
  constexpr size_t kIndent = 28, kWidth = 79;
  std::string out = head;
  size_t column = head.size();
  if (column + 1 >= kIndent) {
    out += '\n';
    column = 0;
  }
  out += std::string(kIndent - column, ' ');
  column = kIndent;
  bool lineEmpty = true;
  size_t at = 0;
  while (at < description.size()) {
    size_t end = description.find(' ', at);
    if (end == std::string::npos) end = description.size();
    const std::string word = description.substr(at, end - at);
    at = end + 1;
    if (!lineEmpty && column + 1 + word.size() > kWidth) {
      out += '\n' + std::string(kIndent, ' ');
      column = kIndent;
      lineEmpty = true;
    }
    if (!lineEmpty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    lineEmpty = false;
  }
  return out + '\n';
}

}  // namespace

machine::ConfigNames OptionNames() {
  return machine::ConfigNames{"--drive", "--hdd", "--program-drive", "--start"};
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  std::vector<std::string> host, program;
  SplitArguments(args, host, program);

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
  machine::MachineConfig& config = result.config;
  config.names = OptionNames();
  for (const std::string& param : program) config.programArgs.push_back(DosText(param));
  config.headless = raw.headless;
  config.keys = raw.keys;
  config.screenFile = raw.screen;
  config.screenAttrsFile = raw.screenAttrs;
  config.screenLogFile = raw.screenLog;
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
  if (result.demo && result.driveCGiven)
    Usage("--demo brings its own C: drive; drop --drive C=...");
  return result;
}

std::string HelpText() {
  CLI::App app;
  RawOptions raw;
  DeclareOptions(app, raw);
  std::string text =
      "Usage: kestrum [HOST OPTION]... [--] [PROGRAM PARAMETER]...\n\n"
      "Runs KESTRUM, the DOS scanner for the \"Big Morlap\" virus, on its own emulated PC.\n\n"
      "Host options:\n";
  for (const CLI::Option* option : app.get_options()) {
    std::string head = "  " + option->get_name();
    if (!option->get_option_text().empty()) head += " " + option->get_option_text();
    text += WrapEntry(head, option->get_description());
  }
  return text + kHelpFooter;
}

}  // namespace kestrum::app
