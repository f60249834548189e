/*
 * Builds the word lists for shell completion from the manual's tables and puts them into a
 * template. CompletionWords returns a map from placeholder name to a blank-separated list, and
 * FillTemplate replaces each @NAME@ with its entry. The two must agree on the names, since a
 * placeholder that the map lacks is an error and not an empty list.
 */
#include "app/completion.h"

#include <stdexcept>

#include "app/manual.h"

namespace kestrum::app {

namespace {

void Add(std::string& list, const std::string& word) {
  list += (list.empty() ? "" : " ") + word;
}

// Null stands for an option without a value, which CompletionWords files under FLAG. A new kind of
// value needs its name both here and in the list that fills the map at the start.
const char* ValueName(manual::Value value) {
  switch (value) {
    case manual::Value::kNone:
      return nullptr;
    case manual::Value::kFile:
      return "FILE";
    case manual::Value::kDir:
      return "DIR";
    case manual::Value::kDrive:
      return "DRIVE";
    case manual::Value::kHdd:
      return "HDD";
    case manual::Value::kProgramDrive:
      return "PROGRAM_DRIVE";
    case manual::Value::kSetting:
      return "SETTING";
    case manual::Value::kKeys:
      return "KEYS";
    case manual::Value::kWord:
      return "WORD";
    case manual::Value::kChoice:
      return "CHOICE";
  }
  return nullptr;
}

}  // namespace

std::map<std::string, std::string> CompletionWords(const std::string& version) {
  std::map<std::string, std::string> words;
  // Each list exists from the start, so a kind that no option uses becomes an empty text in the
  // template instead of making FillTemplate throw.
  for (const char* kind : {"FILE", "DIR", "DRIVE", "HDD", "PROGRAM_DRIVE", "SETTING", "KEYS",
                           "WORD", "CHOICE", "FLAG"}) {
    words[std::string(kind) + "_OPTIONS"] = "";
  }
  words["CHOICES"] = "";
  // The batch subcommand: its options, and those that take a value.
  for (const char* kind : {"BATCH_OPTIONS", "BATCH_FILE_OPTIONS", "BATCH_WORD_OPTIONS"}) {
    words[kind] = "";
  }
  for (const manual::Option& option : manual::BatchPage().options) {
    const std::string name = std::string("--") + option.name;
    Add(words["BATCH_OPTIONS"], name);
    if (option.alias != 0) Add(words["BATCH_OPTIONS"], std::string("-") + option.alias);
    if (option.complete == manual::Value::kFile) Add(words["BATCH_FILE_OPTIONS"], name);
    if (option.complete == manual::Value::kWord) {
      Add(words["BATCH_WORD_OPTIONS"], name);
      if (option.alias != 0) Add(words["BATCH_WORD_OPTIONS"], std::string("-") + option.alias);
    }
  }
  // The reference stays valid while the loop adds other keys, because std::map does not move its
  // elements.
  std::string& options = words["OPTIONS"];
  for (const manual::Option& option : manual::HostOptions()) {
    const std::string name = std::string("--") + option.name;
    Add(options, name);
    if (option.alias != 0) Add(options, std::string("-") + option.alias);
    const char* kind = ValueName(option.complete);
    Add(words[std::string(kind ? kind : "FLAG") + "_OPTIONS"], name);
    if (option.complete == manual::Value::kChoice) {
      std::string choices = option.choices;
      // Blanks separate the entries of the list, so the words within one entry are joined by
      // commas: "a b" for --x becomes "--x:a,b".
      for (char& c : choices) c = c == ' ' ? ',' : c;
      Add(words["CHOICES"], name + ":" + choices);
    }
  }
  words["SETTING_VALUES"] = "";
  std::string& keys = words["SETTING_KEYS"];
  for (const manual::Setting& setting : manual::Settings()) {
    std::string key = setting.key;
    std::string valueName = key;
    // "free.X" is cut to "free.", which gives the keys "free.A=" to "free.Z=", and its values are
    // listed once under "free".
    if (key.size() > 2 && key.compare(key.size() - 2, 2, ".X") == 0) {
      key.pop_back();
      valueName = key.substr(0, key.size() - 1);
      for (char letter = 'A'; letter <= 'Z'; ++letter) Add(keys, key + letter + "=");
    } else {
      Add(keys, key + "=");
    }
    std::string values = setting.values;
    for (char& c : values) c = c == ' ' ? ',' : c;
    if (!values.empty()) Add(words["SETTING_VALUES"], valueName + ":" + values);
  }
  std::string& names = words["KEY_NAMES"];
  for (const std::string& name : manual::KeyNames()) Add(names, name);
  for (const char* button : manual::ClickButtons()) Add(names, std::string("click:") + button);
  words["VERSION"] = version;
  return words;
}

std::string FillTemplate(const std::string& text, const std::map<std::string, std::string>& words) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t open = text.find('@', at);
    const size_t close = open == std::string::npos ? open : text.find('@', open + 1);
    // Without a second '@' there can be no further placeholder, so the rest is copied as it
    // stands.
    if (close == std::string::npos) {
      out += text.substr(at);
      break;
    }
    const std::string name = text.substr(open + 1, close - open - 1);
    bool placeholder = !name.empty();
    for (char c : name) {
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')) placeholder = false;
    }
    if (!placeholder) {
      out += text.substr(at, close - at);
      at = close;
      continue;
    }
    const auto found = words.find(name);
    if (found == words.end()) throw std::runtime_error("no words for @" + name + "@");
    // The inserted words are not searched again, so an '@' inside them stays as it is.
    out += text.substr(at, open - at) + found->second;
    at = close + 1;
  }
  return out;
}

}  // namespace kestrum::app
