#pragma once
// The shell completions' word lists, taken from the manual's tables, and the
// templates they are filled into.
#include <map>
#include <string>

namespace kestrum::app {

// The template's @NAME@ placeholders and their words, separated by blanks:
// OPTIONS (every host option and alias), and the options whose values are
// FILE, DIR, DRIVE, HDD, PROGRAM_DRIVE, SETTING, KEYS, CHOICE and WORD;
// CHOICES (--OPTION:W1,W2 for each option with a fixed set of words); SETTING_KEYS
// (free.X stands for free.A= to free.Z=), SETTING_VALUES (KEY:V1,V2 for each
// key with values; free.X as free, and +file where a host file may be given),
// KEY_NAMES; BATCH_OPTIONS, BATCH_FILE_OPTIONS and BATCH_WORD_OPTIONS of the
// batch subcommand; and VERSION.
std::map<std::string, std::string> CompletionWords(const std::string& version);

// The template with each @NAME@ replaced; throws std::runtime_error naming a
// placeholder the words do not have.
std::string FillTemplate(const std::string& text, const std::map<std::string, std::string>& words);

}  // namespace kestrum::app
