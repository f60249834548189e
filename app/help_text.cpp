// --help: the manual's tables as plain text for a terminal 80 columns wide.
#include <string>

#include "app/cli.h"
#include "app/manual.h"

namespace kestrum::app {

namespace {

// One less than the terminal's 80 columns, so a full line leaves the last column free.
constexpr size_t kWidth = 79;

// Words of `text` filled into lines from column `indent` on; the first line
// continues after `head`, or starts below it when `head` reaches the column.
std::string Wrap(const std::string& head, const std::string& text, size_t indent) {
  std::string out = head;
  size_t column = head.size();
  // Keeps at least two blanks between head and text: at indent 28 a head of 26 characters stays on
  // the line, one of 27 gets a line of its own. It also keeps the unsigned subtraction below from
  // wrapping.
  if (column + 1 >= indent && !head.empty()) {
    out += '\n';
    column = 0;
  }
  out += std::string(indent - column, ' ');
  column = indent;
  bool lineEmpty = true;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    // Runs of blanks in the text give empty words, which are dropped.
    if (word.empty()) continue;
    // At column 70 a word of 8 still fits (70 + 1 + 8 = 79) and one of 9 moves down. A word too
    // long for any line is left whole and runs over the width.
    if (!lineEmpty && column + 1 + word.size() > kWidth) {
      out += '\n' + std::string(indent, ' ');
      column = indent;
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

// Running text: each paragraph filled from column 2, a blank line between.
std::string Paragraphs(const std::string& text) {
  std::string out;
  for (const std::string& paragraph : manual::ParagraphsOf(text)) {
    if (!out.empty()) out += '\n';
    out += Wrap("", paragraph, 2);
  }
  return out;
}

// Builds "  -x, --name VALUE"; an alias of 0 or a null value leaves its part out.
std::string OptionHead(const manual::Option& option) {
  std::string head = "  ";
  if (option.alias != 0) head += std::string("-") + option.alias + ", ";
  head += std::string("--") + option.name;
  if (option.value) head += std::string(" ") + option.value;
  return head;
}

std::string Entries(std::span<const manual::Entry> entries, size_t indent) {
  std::string out;
  for (const manual::Entry& entry : entries) {
    out += Wrap(std::string("  ") + entry.term, entry.text, indent);
  }
  return out;
}

// HelpText calls this once with false and once with true, so each setting lands in exactly one of
// the two lists.
std::string SettingsTable(bool misbehaviour) {
  std::string out;
  for (const manual::Setting& setting : manual::Settings()) {
    if (setting.misbehaviour != misbehaviour) continue;
    out += Wrap(std::string("  ") + setting.key + " (" + setting.fallback + ")", setting.text, 28);
  }
  return out;
}

}  // namespace

// Takes the manual's first page, which must exist, since the pointer is used unchecked. The
// indents passed along differ by table to suit the length of its terms.
std::string HelpText() {
  const manual::Page& page = *manual::Pages()[0];
  std::string text = "Usage: " + std::string(page.synopsis) + "\n\n" + Paragraphs(page.description);
  text += "\nHOST OPTIONS:\n";
  for (const manual::Option& option : page.options) {
    text += Wrap(OptionHead(option), option.text, 28);
  }
  text += "\nPROGRAM PARAMETERS:\n" + Entries(page.parameters, 11);
  for (const manual::Section& section : page.sections) {
    // Expanded before filling, so that line widths are counted on the final text.
    text += "\n" + std::string(section.title) + ":\n" + Paragraphs(manual::Expand(section.text));
  }
  text += "\nMACHINE SETTINGS (--machine FILE, --set KEY=VALUE; default in brackets):\n" +
          SettingsTable(false) + "  Settings that make the machine misbehave:\n" +
          SettingsTable(true) + "  Booleans are yes/no, on/off, true/false or 1/0.\n";
  text += "\nEXIT STATUS:\n" + Entries(page.exitStatus, 8);
  text += "\nFILES:\n" + Entries(page.files, 28);
  text += "\nEXAMPLES:\n";
  for (const manual::Entry& example : page.examples) {
    // The example's command is not filled, whatever its length, because a line break would change
    // it; only its explanation is wrapped.
    text += "  " + std::string(example.term) + "\n" + Wrap("", example.text, 6);
  }
  return text;
}

}  // namespace kestrum::app
