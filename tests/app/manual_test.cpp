// The manual page against --help and the parser, and the completions' words
// against the settings parser.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/manual.h"
#include "machine/core/host_error.h"
#include "machine/pc/settings.h"
#include "tests/support/required_tools.h"
#include "tests/support/shell.h"
#include "tests/support/spine_support.h"

namespace {

namespace manual = kestrum::app::manual;
using kestrum::test::ShellQuote;

// The page as text: troff's escapes for minus, fonts, backslash and the
// zero-width mark undone.
std::string ManText(const std::string& name) {
  // The order matters: \e must be undone last. Were it first, the page's "\e-" would become "\-",
  // and the next step would then take that for an escaped minus and lose the backslash.
  std::string page = kestrum::test::ReadHostFile(std::string(KESTRUM_DOC_DIR) + "/" + name + ".1");
  page = std::regex_replace(page, std::regex(R"(\\f[BIR]|\\&)"), "");
  page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
  return std::regex_replace(page, std::regex(R"(\\e)"), "\\");
}

std::set<std::string> OptionsNamedIn(const std::string& text) {
  std::set<std::string> names;
  // An option counts only at the start or after white space, a comma or an opening bracket, so the
  // hyphen in "read-only" names none. The second group leaves that leading character out: "-h,
  // --help" yields "-h" and "--help".
  const std::regex option(R"((^|[\s,(\[])(--[a-z][a-z-]*|-[a-zA-Z])\b)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it) {
    names.insert((*it)[2]);
  }
  return names;
}

TEST(Manual, EachPageHasEveryOptionThatItsHelpNames) {
  const struct {
    std::string help;  // the command's arguments
    const manual::Page& page;
  } pages[] = {{" --help", *manual::Pages()[0]}, {" batch --help", manual::BatchPage()}};
  for (const auto& [command, manualPage] : pages) {
    SCOPED_TRACE(manualPage.name);
    const std::string help =
        kestrum::test::ShellCapture(ShellQuote(KESTRUM_BINARY) + command + " 2>/dev/null");
    const std::set<std::string> inHelp = OptionsNamedIn(help);
    // Without this check, a binary that failed to run would give an empty set, and the loop over
    // the help's names would pass without testing anything.
    ASSERT_TRUE(inHelp.count("--findings") && inHelp.count("-h")) << help;
    const std::string page = ManText(manualPage.name);
    const std::set<std::string> inPage = OptionsNamedIn(page);
    for (const std::string& name : inHelp) {
      EXPECT_TRUE(inPage.count(name)) << name << " is in --help but not in " << manualPage.name;
    }
    // Each option has its own tagged paragraph, with its value's placeholder.
    for (const manual::Option& option : manualPage.options) {
      // Builds the tag line as the page must have it: alias x, name foo and value PATH give "-x,
      // --foo PATH". The newline added in the search makes the whole line match, so a longer
      // option with the same beginning does not pass for this one.
      const std::string head = std::string(".TP\n") +
                               (option.alias ? std::string("-") + option.alias + ", " : "") + "--" +
                               option.name + (option.value ? std::string(" ") + option.value : "");
      EXPECT_NE(page.find(head + "\n"), std::string::npos) << head;
    }
    for (const char* section : {"SYNOPSIS", "OPTIONS", "EXIT STATUS", "EXAMPLES"}) {
      EXPECT_NE(page.find(std::string(".SH ") + section + "\n"), std::string::npos) << section;
    }
  }
  const std::string page = ManText("kestrum");
  for (const manual::Setting& setting : manual::Settings()) {
    EXPECT_NE(page.find(std::string(".TP\n") + setting.key + " (default: "), std::string::npos)
        << setting.key;
  }
  for (const char* section : {"PROGRAM PARAMETERS", "INPUT SCRIPT", "MACHINE SETTINGS", "FILES"}) {
    EXPECT_NE(page.find(std::string(".SH ") + section + "\n"), std::string::npos) << section;
  }
  EXPECT_NE(page.find("Ctrl-A to Ctrl-Z, Ctrl-Break"), std::string::npos);
}

// The program's help leads to kestrum batch; the batch's help shows each
// option's value as its manual page names it (-j,--jobs N), never CLI11's TEXT.
TEST(Manual, HelpLeadsToBatchAndNamesItsValues) {
  const std::string main =
      kestrum::test::ShellCapture(ShellQuote(KESTRUM_BINARY) + " --help 2>/dev/null");
  EXPECT_NE(main.find("kestrum batch [--jobs N]"), std::string::npos) << main;
  const std::string batch =
      kestrum::test::ShellCapture(ShellQuote(KESTRUM_BINARY) + " batch --help 2>/dev/null");
  EXPECT_EQ(batch.find("TEXT"), std::string::npos) << batch;
  for (const manual::Option& option : manual::BatchPage().options) {
    if (!option.value) continue;
    const std::string head = (option.alias ? std::string("-") + option.alias + "," : "") + "--" +
                             option.name + " " + option.value;
    EXPECT_NE(batch.find(head), std::string::npos) << head << "\n" << batch;
  }
}

TEST(Manual, ThePageFormatsWithoutWarnings) {
  KESTRUM_REQUIRE_TOOLS("groff");
  for (const char* name : {"kestrum", "kestrum-batch"}) {
    const std::string page = std::string(KESTRUM_DOC_DIR) + "/" + name + ".1";
    // -z suppresses the formatted page and 2>&1 brings the warnings into the captured text, so an
    // empty result means that groff had nothing to report.
    EXPECT_EQ(kestrum::test::ShellCapture("groff -man -ww -z " + ShellQuote(page) + " 2>&1"), "")
        << name;
  }
}

// An option in the manual that the parser does not take would be offered by
// --help and the completions and then refused; one that the parser reads
// under a name the manual lacks fails every run (an internal error).
TEST(Manual, EveryOptionInTheManualIsParsed) {
  for (const manual::Option& option : manual::HostOptions()) {
    const std::string arg = std::string("--") + option.name + (option.value ? "=x" : "");
    try {
      kestrum::app::ParseCommandLine({arg});
    } catch (const machine::HostError& e) {
      const std::string what = e.what();
      EXPECT_NE(e.status(), machine::host_status::kSoftware) << arg << ": " << what;
      EXPECT_EQ(what.find("not expected"), std::string::npos) << arg << ": " << what;
      EXPECT_EQ(what.find("unknown option"), std::string::npos) << arg << ": " << what;
    }
  }
  EXPECT_NO_THROW(kestrum::app::ParseCommandLine({"--headless"}));
}

// --help's running text and the page's paragraphs come from one split.
TEST(Manual, RunningTextSplitsIntoParagraphs) {
  using Paragraphs = std::vector<std::string>;
  EXPECT_EQ(manual::ParagraphsOf("one line"), Paragraphs{"one line"});
  EXPECT_EQ(manual::ParagraphsOf("first\nstill first\n\nsecond"),
            (Paragraphs{"first\nstill first", "second"}));
  EXPECT_EQ(manual::ParagraphsOf(""), Paragraphs{""});
  for (const manual::Page* page : manual::Pages()) {
    for (const std::string& paragraph : manual::ParagraphsOf(page->description)) {
      EXPECT_FALSE(paragraph.empty()) << page->name;
      EXPECT_EQ(paragraph.find("\n\n"), std::string::npos) << page->name;
    }
  }
}

TEST(Manual, EverySettingValueOfferedIsAccepted) {
  for (const manual::Setting& setting : manual::Settings()) {
    std::string key = setting.key;
    // A key that ends in ".X" is a pattern, so it is tried with C in place of the X.
    if (key.size() > 2 && key.compare(key.size() - 2, 2, ".X") == 0) key.back() = 'C';
    const std::string values = setting.values;
    size_t at = 0;
    // Splits the list at single spaces. The last word runs to the end of the text, and `at` then
    // passes the size and ends the loop; an empty list is not entered at all.
    while (at < values.size()) {
      size_t end = values.find(' ', at);
      if (end == std::string::npos) end = values.size();
      const std::string value = values.substr(at, end - at);
      at = end + 1;
      if (value == "+file") continue;
      // Each value gets fresh settings, so an earlier one cannot affect whether it is accepted.
      machine::Settings parsed;
      EXPECT_NO_THROW(machine::ApplySetting(parsed, key, value)) << key << "=" << value;
    }
  }
}

}  // namespace
