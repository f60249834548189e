#pragma once
// The user's manual as data: every host option, machine setting, key name,
// exit status, file and example. --help, the manual pages and the shell
// completions are all rendered from these tables, so a new option or setting
// is added here once.
#include <span>
#include <string>
#include <vector>

namespace kestrum::app::manual {

// What a shell completes in an option's value.
enum class Value {
  kNone,          // a flag: no value
  kFile,          // a host file
  kDir,           // a host directory
  kDrive,         // X=PATH[,FLAG]...: a drive letter, then a host path
  kHdd,           // N=IMAGE: 0 or 1, then a host file
  kProgramDrive,  // X=DIR
  kSetting,       // KEY=VALUE of the machine settings
  kKeys,          // an input script: key names
  kWord,          // free text: nothing to complete
  kChoice,        // one of the words in Option::choices
};

struct Option {
  const char* name;     // without the leading "--"
  char alias;           // a one-letter alias ("-h"), or 0
  const char* value;    // the value's placeholder, or nullptr for a flag
  Value complete;       // what completes the value
  const char* text;     // what it does, one paragraph
  const char* choices;  // for Value::kChoice: the words, separated by blanks
};

struct Setting {
  const char* key;       // "free.X" stands for free.A to free.Z
  const char* fallback;  // the default, as the tables show it
  // The words a shell offers, separated by blanks (may be empty); "+file":
  // a host file may be given too.
  const char* values;
  const char* text;
  bool misbehaviour;  // one of the settings that make the machine misbehave
};

// A term and its explanation: program parameters, exit statuses, files, examples.
struct Entry {
  const char* term;
  const char* text;
};

// A titled section of running text; paragraphs are separated by "\n\n".
struct Section {
  const char* title;
  const char* text;
};

// One manual page: kestrum(1) and kestrum-batch(1).
struct Page {
  const char* name;      // "kestrum", "kestrum-batch"
  const char* summary;   // the NAME line's text after the dash
  const char* synopsis;  // the command's form
  const char* description;
  std::span<const Option> options;
  std::span<const Entry> parameters;  // the program's own parameters, if any
  std::span<const Section> sections;  // after the options
  bool settings;                      // the machine settings belong on this page
  std::span<const Entry> exitStatus;
  std::span<const Entry> files;
  std::span<const Entry> environment;
  std::span<const Entry> examples;
  const char* examplesNote;  // a paragraph before the examples, or nullptr
  const char* seeAlso;       // other pages, or nullptr
};

std::span<const Option> HostOptions();
std::span<const Setting> Settings();
std::span<const Entry> ProgramParameters();
// The key names of the input script, in the order --help lists them.
std::vector<std::string> KeyNames();
// The mouse buttons of click:BUTTONS.
std::span<const char* const> ClickButtons();

// Every manual page: kestrum(1) first, then the batch subcommand's.
std::span<const Page* const> Pages();
const Page& BatchPage();

// The paragraphs of running text, which are separated by "\n\n".
std::vector<std::string> ParagraphsOf(const std::string& text);

// A section's text with {KEYS} and {BUTTONS} replaced by the key names and
// the mouse buttons of the input script.
std::string Expand(const char* text);

// The option by its long name, or by its alias; nullptr when there is none.
const Option* FindHostOption(const std::string& name);
const Option* FindHostAlias(char alias);

}  // namespace kestrum::app::manual
