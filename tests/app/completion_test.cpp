// The shell completions, loaded in bash and zsh as a user's shell loads them.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/required_tools.h"
#include "tests/support/shell.h"
#include "tests/support/spine_support.h"
#include "tests/support/test_machine.h"

namespace {

using kestrum::test::ShellQuote;

const std::string kDoc = KESTRUM_DOC_DIR;

struct CompletionCase {
  std::string line;  // what was typed, the cursor at its end
  std::string want;  // one of the offered words, blanks around it
};

// Offered completions for each line, as a user's bash with bash-completion
// computes them: the words split at blanks, = and : as readline splits them.
// Prints one line of words per case.
std::string BashOffers(const std::vector<CompletionCase>& cases) {
  std::string script =
      "source /usr/share/bash-completion/bash_completion || exit 9\n"
      "source " +
      ShellQuote(kDoc + "/kestrum.bash") +
      " || exit 9\n"
      "complete -p kestrum >/dev/null || exit 9\n"
      "offer() {\n"
      "  COMP_LINE=$1; COMP_POINT=${#1}\n"
      "  local IFS=$'\\n'\n"
      "  COMP_WORDS=($(printf '%s' \"$1\" | sed -E 's/([=:])/ \\1 /g' | tr ' ' '\\n' | grep -v "
      "'^$'))\n"
      "  unset IFS\n"
      "  [[ $1 == *[\\ =:] ]] && COMP_WORDS+=('')\n"
      "  COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()\n"
      "  _kestrum kestrum \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\" "
      "2>/dev/null\n"
      "  echo \" ${COMPREPLY[*]} \"\n"
      "}\n";
  for (const CompletionCase& c : cases) script += "offer " + ShellQuote(c.line) + "\n";
  return kestrum::test::ShellCapture("bash --norc --noprofile -c " + ShellQuote(script));
}

// The same in an interactive zsh on a pseudo-terminal: compinit loads
// _kestrum from the folder on fpath, and a completion widget that records
// every word the completion functions add is bound to Ctrl-T.
std::string ZshOffers(const std::vector<CompletionCase>& cases,
                      const kestrum::test::TempDir& home) {
  const std::string record = (home.path() / "offers").string();
  std::string script =
      "zmodload zsh/zpty\n"
      "zpty z env HOME=" +
      ShellQuote(home.str()) +
      " zsh -f -i\n"
      "zpty -w z \"PS1=''; fpath=(" +
      kDoc +
      " \\$fpath); autoload -Uz compinit; compinit -u -D\"\n"
      "zpty -w z 'offers() { compadd() { local -a m; builtin compadd -O m \"$@\"; "
      "print -rn -- \" ${(j: :)m}\" >>" +
      record +
      "; builtin compadd \"$@\"; }; "
      "_main_complete; unfunction compadd; print >>" +
      record +
      "; }'\n"
      "zpty -w z \"zle -C offers-widget complete-word offers; bindkey '^T' offers-widget\"\n";
  // Each completion ends its line of the record; the next line is typed once
  // it is there (at most 10 s each).
  int n = 0;
  for (const CompletionCase& c : cases) {
    ++n;
    script += "zpty -n -w z " + ShellQuote(c.line) + "$'\\x14'\n" + "for t in {1..200}; do [[ -f " +
              record + " && $(wc -l <" + record + ") -ge " + std::to_string(n) +
              " ]] && break; sleep 0.05; done\n" + "zpty -w z $'\\x03'\n";
  }
  script += "zpty -w z exit\nsleep 0.2\nzpty -d z\n";
  kestrum::test::ShellCapture("zsh -f -c " + ShellQuote(script) + " >/dev/null 2>&1");
  return kestrum::test::ReadHostFile(record);
}

const std::vector<CompletionCase> kCases = {
    {"kestrum --se", " --set "},         {"kestrum --set dos_v", " dos_version= "},
    {"kestrum --set=vs", " vsafe= "},    {"kestrum --set display=", " mono "},
    {"kestrum --set fail.C=1", " 162 "}, {"kestrum --keys Ctrl-B", " Ctrl-Break "},
    {"kestrum --drive ", " C= "},        {"kestrum --drive E=/tmp --headless C: ", " E: "},
};

void ExpectOffers(const std::string& offers) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < offers.size()) {
    const size_t end = offers.find('\n', at);
    lines.push_back(offers.substr(at, end - at) + " ");
    at = end == std::string::npos ? offers.size() : end + 1;
  }
  ASSERT_EQ(lines.size(), kCases.size()) << offers;
  for (size_t i = 0; i < kCases.size(); ++i) {
    EXPECT_NE(lines[i].find(kCases[i].want), std::string::npos)
        << kCases[i].line << " offered:" << lines[i];
  }
}

TEST(Completion, BashCompletesOptionsSettingsKeysAndDrives) {
  KESTRUM_REQUIRE_TOOLS("bash");
  ASSERT_TRUE(std::filesystem::exists("/usr/share/bash-completion/bash_completion"))
      << "bash-completion is not installed";
  ExpectOffers(BashOffers(kCases));
}

TEST(Completion, ZshCompletesOptionsSettingsKeysAndDrives) {
  KESTRUM_REQUIRE_TOOLS("zsh");
  kestrum::test::TempDir home;
  ExpectOffers(ZshOffers(kCases, home));
}

}  // namespace
