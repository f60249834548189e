// Remove mode through the whole program: every answer of the prompt, the
// attributes put back, a rename that cannot be done, and Quit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/files.h"
#include "rtl/io_result.h"
#include "scan/program_body.h"
#include "tests/support/scan_test_support.h"

namespace kestrum {
namespace {

using test::LinesStartingWith;
using test::RunScan;
using test::SignatureFile;

// Plays scripted keys into the remove-mode prompt and checks what becomes of each infected file on
// the drive, on the screen and in the report. These three constants are the endings of a result
// line: renamed, skipped, or rename not possible. The tests put the file name before them for the
// screen and the full path for the report, so a change of wording in the program is followed here
// once.
const std::string kRenamed = ", is infected by Big Morlap, renamed to *.KRX.";
const std::string kSkipped = ", is infected by Big Morlap. The virus was NOT removed.";
const std::string kStuck = ", is infected by Big Morlap and cannot be restored.";

struct AnswerCase {
  const char* what;
  // A letter moves the highlight and Enter takes the highlighted answer. The n at the end answers
  // the question that follows a pass with a counted finding, so the case that quits at once has
  // none.
  std::string keys;
  int code;
  bool aRenamed, bRenamed;
  std::vector<std::string> screen;  // the result lines, in order
};

// Proceed is highlighted at first, so a plain Enter renames. In the case of Proceed and then Quit,
// A.COM becomes A.KRX, B.COM keeps its name and only one result line is left. Quit still ends the
// program with code 0.
TEST(Disposal, EveryAnswerOfThePrompt) {
  const AnswerCase cases[] = {
      {"Proceed twice", "Enter Enter n", 0, true, true, {"A.COM" + kRenamed, "B.COM" + kRenamed}},
      {"Skip twice",
       "s Enter s Enter n",
       0,
       false,
       false,
       {"A.COM" + kSkipped, "B.COM" + kSkipped}},
      {"Skip, then the highlight stays on Skip",
       "s Enter Enter n",
       0,
       false,
       false,
       {"A.COM" + kSkipped, "B.COM" + kSkipped}},
      {"All asks once", "a Enter n", 0, true, true, {"A.COM" + kRenamed, "B.COM" + kRenamed}},
      {"Esc, Space and arrows only redraw",
       "Esc Space Left Right F1 Enter p Enter n",
       0,
       true,
       true,
       {"A.COM" + kRenamed, "B.COM" + kRenamed}},
      {"Proceed, then Quit", "Enter q Enter n", 0, true, false, {"A.COM" + kRenamed}},
      {"Quit at once", "q Enter", 0, false, false, {}},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::TestMachine tm;
    tm.cDrive.Write("A.COM", SignatureFile(1000, 2300));
    // B is in a subdirectory, so that the walk always comes to it second.
    tm.cDrive.Write("SUB/B.COM", SignatureFile(2000, 2400));
    const test::ScanRun run = RunScan(tm, {"C:\\", "/R"}, c.keys);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(tm.cDrive.Exists("A.KRX"), c.aRenamed);
    EXPECT_EQ(tm.cDrive.Exists("A.COM"), !c.aRenamed);
    EXPECT_EQ(tm.cDrive.Exists("SUB/B.KRX"), c.bRenamed);
    EXPECT_EQ(tm.cDrive.Exists("SUB/B.COM"), !c.bRenamed);
    // The result lines; a Quit leaves the prompt's own line (no comma) behind.
    std::vector<std::string> screen;
    for (const std::string& line : run.lines) {
      if (line.find(", is infected by ") != std::string::npos) screen.push_back(line);
    }
    EXPECT_EQ(screen, c.screen);
    if (c.screen.empty()) {
      // Quit at the first finding: no count, no report, no trace.
      EXPECT_FALSE(tm.cDrive.Exists("HALDOR.RPT"));
      // Compared inside EXPECT_TRUE, so a failure does not print the binary contents of both
      // files.
      EXPECT_TRUE(tm.cDrive.Read("A.COM") == SignatureFile(1000, 2300));
    }
  }
}

// The keys are used up in walk order: Enter renames B.COM and s Enter skips A.COM. The skipped
// file still counts, which makes the total 2.
TEST(Disposal, ReportLinesInRemoveModeCarryTheOutcome) {
  test::TestMachine tm;
  // Post-order: SUB\DEEP comes before SUB itself.
  tm.cDrive.Write("SUB/A.COM", SignatureFile(1000, 2300));
  tm.cDrive.Write("SUB/DEEP/B.COM", SignatureFile(1000, 2300));
  const test::ScanRun run = RunScan(tm, {"C:\\", "/R"}, "Enter s Enter n");
  ASSERT_EQ(run.code, 0);
  const std::vector<std::string> report = test::SplitLines(tm.cDrive.Read("HALDOR.RPT"));
  // Guards the indexing below; the seventh line is the closing one with the processing time, which
  // is not compared.
  ASSERT_GE(report.size(), 7u);
  EXPECT_EQ(report[0], "HALDOR REPORT, Dated June 5 1995");
  EXPECT_EQ(report[1], "");
  EXPECT_EQ(report[2], "C:\\SUB\\DEEP\\B.COM" + kRenamed);
  EXPECT_EQ(report[3], "C:\\SUB\\A.COM" + kSkipped);
  EXPECT_EQ(report[4], "");
  EXPECT_EQ(report[5], "2 virus or inoculations found or removed.");
}

TEST(Disposal, AttributesArePutBackOnTheNewName) {
  test::TestMachine tm;
  tm.cDrive.Write("A.COM", SignatureFile(1000, 2300));
  tm.config.programArgs = {"C:\\", "/R"};
  tm.config.keys = "Enter n";
  tm.Start();
  // Attributes are set through the running machine, so this has to come after Start and before the
  // program runs. 0x23 is 0x01 + 0x02 + 0x20.
  rtl::SetFAttr("C:\\A.COM", 0x23);  // read-only, hidden, archive
  ASSERT_EQ(rtl::IoResult(), 0);
  ASSERT_EQ(rtl::GetFAttr("C:\\A.COM") & 0x3F, 0x23);
  ASSERT_EQ(RunKestrum(), 0);
  // The mask keeps the six DOS attribute bits. Read-only must neither stop the rename nor be lost
  // by it.
  EXPECT_EQ(rtl::GetFAttr("C:\\A.KRX") & 0x3F, 0x23);
  EXPECT_EQ(rtl::IoResult(), 0);
}

// The existing A.KRX is neither overwritten nor changed, and the infected file keeps its name and
// contents. The finding is still reported, and the exit code stays 0.
TEST(Disposal, RenameThatFailsBecauseTheKrxNameExists) {
  test::TestMachine tm;
  tm.cDrive.Write("A.COM", SignatureFile(1000, 2300));
  tm.cDrive.Write("A.KRX", "an older file of the user's");
  const test::ScanRun run = RunScan(tm, {"C:\\", "/R"}, "Enter n");
  EXPECT_EQ(run.code, 0);
  // Comparing the whole list also shows that no second result line was printed for the file.
  EXPECT_EQ(LinesStartingWith(run.lines, "A.COM"), std::vector<std::string>{"A.COM" + kStuck});
  EXPECT_TRUE(tm.cDrive.Read("A.COM") == SignatureFile(1000, 2300));
  EXPECT_EQ(tm.cDrive.Read("A.KRX"), "an older file of the user's");
  const std::vector<std::string> report = test::SplitLines(tm.cDrive.Read("HALDOR.RPT"));
  ASSERT_GE(report.size(), 3u);
  EXPECT_EQ(report[2], "C:\\A.COM" + kStuck);
}

}  // namespace
}  // namespace kestrum
