// Every end of the program through the in-process stop: the exit code of
// each cause, the pass loop on diskettes, and the report question.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "machine/core/host_error.h"
#include "scan/program_body.h"
#include "tests/support/spine_support.h"

namespace kestrum {
namespace {

using Args = std::vector<std::string>;
using SettingList = std::vector<std::pair<std::string, std::string>>;

// One way for the program to end, with what must be set up and what must be seen. The fields from
// keys onward have defaults, so a row lists values only as far as the last one it needs.
struct ExitRow {
  const char* cause;
  Args params;
  int code;
  const char* keys = "";
  SettingList settings = {};
  bool infected = false;           // C:\DIR holds a file that matches the signature
  int diskettes = 0;               // images queued in drive A:
  const char* shown = nullptr;     // a text that must appear on screen or console
  const char* notShown = nullptr;  // a text that must not
  size_t passes = 0;               // "Scanning A:\" lines expected, when not 0
};

// What one run leaves behind. The code stays -1 if the machine fails before the program returns, a
// value that no row expects.
struct RunResult {
  int code = -1;
  std::string text;     // the screen log and the console lines
  std::string console;  // the console lines alone
  std::string error;
};

// Builds a machine for the row, runs the whole program in this process and gathers its output. C:
// and F: are there for every row, A: only when the row asks for diskettes, and B: and Q: never,
// which the refusal rows rely on.
RunResult RunRow(const ExitRow& row) {
  test::TempDir side;  // outlives the machine, which writes its screen log at the end
  test::TestMachine tm;
  // With README.TXT this makes seven files in C:\DIR, enough to reach the piggyback test, which
  // comes at every fifth file.
  for (int i = 1; i <= 6; ++i) {
    tm.cDrive.Write("DIR/CLEAN" + std::to_string(i) + ".COM", std::string(300, '\x90'));
  }
  tm.cDrive.Write("DIR/README.TXT", "text\r\n");
  if (row.infected) tm.cDrive.Write("DIR/SICK.COM", test::SignatureFile());
  tm.cDrive.Mkdir("DOS");
  test::TempDir f;
  f.Mkdir("SYSTEM");
  tm.config.drives.push_back(machine::DriveSpec{'F', {f.str()}, false, true, false});
  if (row.diskettes > 0) {
    machine::DriveSpec a{'A', {}, false, false, false};
    const auto file = side.Write("PROG.COM", std::string(200, '\x90'));
    for (int i = 0; i < row.diskettes; ++i) {
      // All images go into the path list of the one drive A:, as a stack of diskettes to be
      // inserted in turn.
      a.paths.push_back(test::MakeDiskette(side, "d" + std::to_string(i) + ".img", file.string()));
    }
    tm.config.drives.push_back(a);
  }
  for (const auto& [key, value] : row.settings)
    machine::ApplySetting(tm.config.settings, key, value);
  tm.config.keys = row.keys;
  tm.config.programArgs = row.params;
  tm.config.screenLogFile = (side.path() / "screen.log").string();
  RunResult run;
  try {
    tm.Start();
    run.code = RunKestrum();
    // Must come before the screen log is read below, because the machine writes it at the end.
    tm.m().Finish();
  } catch (const machine::HostError& e) {
    // A failure of the machine itself is kept as text, so the caller can tell it from an exit code
    // of the program.
    run.error = e.what();
  }
  run.console = tm.console.str();
  run.text = test::ReadHostFile(side.path() / "screen.log") + run.console;
  return run;
}

TEST(ExitCodes, EveryEndOfTheProgram) {
  // Refusals, declined questions and even an unusable report medium end with 0. Code 1 is left for
  // a walk broken off by Esc or the right button, for piggybacking and for AbnormalEnd. The target
  // Q: shows the precedence: alone it gives 0, but after a declined memory warning it gives 1. In
  // the last row two images serve two passes, and the second y finds the drive empty, so the run
  // ends with the not-ready message and two passes counted.
  const ExitRow rows[] = {
      {"normal end after the last pass", {"C:\\DIR"}, 0},
      {"normal end, drive root", {"C:\\"}, 0, "", {}, false, 0, nullptr, "Another Diskette"},
      {"/COMP", {"/COMP"}, 0, "", {}, false, 0, nullptr, "Scanning"},
      {"DOS older than 3.00",
       {"C:\\DIR"},
       0,
       "",
       {{"dos_version", "2.11"}},
       false,
       0,
       "DOS 3.00 or higher is required.",
       "Scanning"},
      {"target drive not available", {"Q:"}, 0, "", {}, false, 0, "Specified drive not available."},
      {"drive not ready", {"B:"}, 0, "", {}, false, 0, "Invalid target drive, or drive not ready."},
      {"target directory not reachable", {"C:\\NOSUCH"}, 0, "", {}, false, 0, nullptr, "Scanning"},
      {"an option not in the table stays in the target",
       {"C:\\DIR", "/X"},
       0,
       "",
       {},
       false,
       0,
       nullptr,
       "Scanning"},
      {"network system directory", {"F:\\SYSTEM"}, 0},
      {"remove mode under OS/2",
       {"C:\\DIR", "/R"},
       0,
       "Enter",
       {{"dos_version", "20.30"}},
       false,
       0,
       "Not allowed under OS/2. Reboot from DOS and retry!",
       "Scanning"},
      {"OS/2 without remove mode scans", {"C:\\DIR"}, 0, "", {{"dos_version", "20.30"}}},
      {"report medium unusable",
       {"C:\\DIR"},
       0,
       "n",
       {{"fail.C", "157"}},
       true,
       0,
       "Cannot read or write to target. Unusable media or bad drive."},
      {"Quit at the disposal prompt", {"C:\\DIR", "/R"}, 0, "q Enter", {}, true},
      {"report question declined", {"C:\\DIR"}, 0, "n", {}, true, 0, "Show the report now [Y/N]?"},
      {"Esc during the walk", {"C:\\DIR"}, 1, "~Esc"},
      {"right button during the walk", {"C:\\DIR"}, 1, "~click:right"},
      {"piggybacking detected",
       {"C:\\DIR"},
       1,
       "",
       {{"leak.C", "100000"}},
       false,
       0,
       "Caution! Piggybacking detected, search halted!"},
      {"memory warning declined sets AbnormalEnd",
       {"C:\\DIR"},
       1,
       "n",
       {{"memory_kb", "600"}},
       false,
       0,
       "Kb are missing from DOS memory!"},
      {"AbnormalEnd wins over a refusal", {"Q:"}, 1, "n", {{"memory_kb", "600"}}},
      // Diskettes: one pass per Yes, the same command line each time.
      {"diskette, no further one",
       {"A:"},
       0,
       "n",
       {},
       false,
       2,
       "Another Diskette [Yes/No]?",
       nullptr,
       1},
      {"diskette, Esc ends", {"A:"}, 0, "Esc", {}, false, 2, nullptr, nullptr, 1},
      {"diskette, Y then N", {"A:"}, 0, "Y n", {}, false, 2, nullptr, nullptr, 2},
      {"diskette, y by left button", {"A:"}, 0, "click:left x", {}, false, 2, nullptr, nullptr, 2},
      {"diskette queue runs out",
       {"A:"},
       0,
       "y y",
       {},
       false,
       2,
       "Invalid target drive, or drive not ready.",
       nullptr,
       2},
  };
  for (const ExitRow& row : rows) {
    SCOPED_TRACE(row.cause);
    const RunResult run = RunRow(row);
    // Checked first and fatal, since after a machine failure the code and the text say nothing
    // about the program.
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.code, row.code);
    if (row.shown) {
      EXPECT_NE(run.text.find(row.shown), std::string::npos) << run.text;
    }
    if (row.notShown) {
      EXPECT_EQ(run.text.find(row.notShown), std::string::npos) << run.text;
    }
    // Counted on the console lines alone, because the screen log in text may show the same line
    // again in several snapshots.
    if (row.passes) {
      EXPECT_EQ(test::CountOf(run.console, "Scanning A:\\"), row.passes) << run.console;
    }
  }
}

// A left click counts as a refusal here, although the diskette question takes it as a yes. The Esc
// after an accepting key closes the viewer again.
TEST(ExitCodes, ReportQuestionOpensTheViewerOnEnterOrYOnly) {
  const std::pair<const char*, bool> cases[] = {{"Enter Esc", true}, {"y Esc", true},
                                                {"Y Esc", true},     {"n", false},
                                                {"Esc", false},      {"click:left", false}};
  for (const auto& [keys, viewer] : cases) {
    SCOPED_TRACE(keys);
    // The file must be infected, since without a finding there is no report to ask about.
    ExitRow row{"report question", {"C:\\DIR"}, 0, keys, {}, true};
    const RunResult run = RunRow(row);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.text.find("Show the report now [Y/N]?"), std::string::npos);
    // The dated header reaches the screen only when the viewer draws the report, so its presence
    // in the text tells whether the viewer opened.
    EXPECT_EQ(run.text.find("HALDOR REPORT, Dated") != std::string::npos, viewer);
  }
}

// The program keeps its state in globals, and both runs share one process. The first ends with 1
// through the declined memory warning, so a 0 from the second shows that AbnormalEnd does not
// carry over.
TEST(ExitCodes, RunsAgainInTheSameProcess) {
  ExitRow row{"twice", {"C:\\DIR"}, 1, "n", {{"memory_kb", "600"}}};
  EXPECT_EQ(RunRow(row).code, 1);
  ExitRow clean{"clean", {"C:\\DIR"}, 0};
  EXPECT_EQ(RunRow(clean).code, 0);
}

}  // namespace
}  // namespace kestrum
