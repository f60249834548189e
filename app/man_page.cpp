/*
 * Turns one page of the manual tables into troff source, built up as a single string in the order
 * the sections are read. Running text from the tables passes through Roff() before macros and font
 * changes are put around it, so the markup written here stays unescaped. The helpers return
 * finished troff, which must not go through Roff() a second time. An empty entry table, a null
 * note or a page without settings adds nothing to the result.
 */
#include "app/man_page.h"

#include <cstdint>
#include <cstdio>

namespace kestrum::app {

namespace {

// Text safe for troff: backslashes escaped, dashes as minus signs (so that
// options can be searched and copied), and no line starting with a control
// character.
std::string Roff(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto lead = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else if (lead >= 0xC0) {
      // A character beyond ASCII as troff's \[uXXXX], whatever the input encoding.
      const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
      // The lead byte keeps 5, 4 or 3 payload bits, and each following byte adds 6. For C3 A9,
      // 0xC3 & 0x1F is 3, then 3 << 6 | 0x29 is 0xE9, written as \[u00E9].
      uint32_t cp = lead & (0x3Fu >> more);
      for (int k = 0; k < more && i + 1 < text.size(); ++k) {
        cp = cp << 6 | (static_cast<unsigned char>(text[++i]) & 0x3Fu);
      }
      char name[16];
      std::snprintf(name, sizeof name, "\\[u%04X]", static_cast<unsigned>(cp));
      out += name;
    } else {
      out += c;
    }
  }
  // Guarding line starts needs a second pass: a \& added before the escaping would itself have its
  // backslash turned into \e.
  std::string safe;
  size_t at = 0;
  // The bound includes out.size(), so a trailing newline yields one last empty line and the number
  // of newlines stays the same.
  while (at <= out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    if (!line.empty() && (line[0] == '.' || line[0] == '\'')) line = "\\&" + line;
    safe += line;
    if (end < out.size()) safe += '\n';
    at = end + 1;
  }
  return safe;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Running text as .PP paragraphs.
std::string Paragraphs(const std::string& text) {
  std::string out;
  for (const std::string& paragraph : manual::ParagraphsOf(text)) {
    out += ".PP\n" + Roff(paragraph) + "\n";
  }
  return out;
}

// The term must be ready troff on a single line, because .TP takes just the next line as its tag;
// the text is raw and is escaped here.
std::string Tagged(const std::string& term, const std::string& text) {
  return ".TP\n" + term + "\n" + Roff(text) + "\n";
}

std::string Bold(const std::string& text) {
  return "\\fB" + Roff(text) + "\\fR";
}

// An empty table returns no heading either, which is how the batch page goes without PROGRAM
// PARAMETERS and FILES.
std::string Entries(const char* title, std::span<const manual::Entry> entries) {
  if (entries.empty()) return "";
  std::string out = std::string(".SH ") + title + "\n";
  for (const manual::Entry& entry : entries) out += Tagged(Bold(entry.term), entry.text);
  return out;
}

std::string SettingsSection() {
  std::string out =
      ".SH MACHINE SETTINGS\n"
      ".PP\n"
      "\\fB\\-\\-machine\\fR \\fIFILE\\fR reads one \\fIkey\\fR = \\fIvalue\\fR a line; lines "
      "starting with # or ; are comments, and so is the rest of a line after a blank and # or "
      ";. \\fB\\-\\-set\\fR \\fIKEY\\fR=\\fIVALUE\\fR sets one and wins over the file. Unknown "
      "keys and malformed values are refused (status 64). Booleans are yes/no, on/off, "
      "true/false or 1/0. A key with .X is given for a drive letter, such as free.C.\n";
  // Set at the first misbehaving setting, so the introduction appears once. Ordinary settings
  // placed after that row would be printed beneath it too.
  bool misbehaviour = false;
  for (const manual::Setting& setting : manual::Settings()) {
    if (setting.misbehaviour && !misbehaviour) {
      misbehaviour = true;
      out +=
          ".PP\nSettings that make the machine misbehave, so that the program's defences can "
          "be seen at work:\n";
    }
    out += Tagged(Bold(setting.key) + " (default: " + Roff(setting.fallback) + ")", setting.text);
  }
  return out;
}

}  // namespace

std::string ManPage(const manual::Page& page, const std::string& version) {
  const std::string name = page.name;
  std::string out = ".\\\" Generated from the kestrum manual tables; edit app/manual_*.cpp.\n";
  out += ".TH " + Upper(name) + " 1 \"\" \"kestrum " + version + "\" \"User Commands\"\n";
  out += ".SH NAME\n" + Roff(name) + " \\- " + Roff(page.summary) + "\n";
  out += ".SH SYNOPSIS\n.B " + Roff(page.synopsis) + "\n";
  out += ".SH DESCRIPTION\n" + Paragraphs(page.description);
  out += ".SH OPTIONS\n";
  for (const manual::Option& option : page.options) {
    std::string term;
    // Option help with alias h gives \fB\-h\fR, \fB\-\-help\fR as its tag.
    if (option.alias != 0) term += "\\fB\\-" + std::string(1, option.alias) + "\\fR, ";
    term += Bold(std::string("--") + option.name);
    if (option.value) term += " \\fI" + Roff(option.value) + "\\fR";
    out += Tagged(term, option.text);
  }
  out += Entries("PROGRAM PARAMETERS", page.parameters);
  for (const manual::Section& section : page.sections) {
    // Expand() runs first, so the inserted key names are split and escaped with the rest.
    out += std::string(".SH ") + section.title + "\n" + Paragraphs(manual::Expand(section.text));
  }
  if (page.settings) out += SettingsSection();
  out += Entries("EXIT STATUS", page.exitStatus);
  out += Entries("ENVIRONMENT", page.environment);
  out += Entries("FILES", page.files);
  if (!page.examples.empty()) {
    out += ".SH EXAMPLES\n";
    if (page.examplesNote) out += Paragraphs(page.examplesNote);
    for (const manual::Entry& example : page.examples) {
      out += ".PP\n.nf\n.RS\n" + Roff(example.term) + "\n.RE\n.fi\n" + Roff(example.text) + "\n";
    }
  }
  if (page.seeAlso) out += ".SH SEE ALSO\n" + Roff(page.seeAlso) + "\n";
  return out;
}

}  // namespace kestrum::app
