// The report: its dated header, the summary on the console and in the file,
// and the viewer's pages.
#include "scan/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/program_state.h"
#include "system/environment.h"
#include "system/timing.h"
#include "tests/support/scan_test_support.h"

namespace kestrum {
namespace {

// May, June and July are written in full, while the longer names tried here are cut to three
// letters and a period. Day and year are plain numbers, so the 9th prints as 9 and not 09.
TEST(ReportHeader, MonthNamesAndPlainNumbers) {
  struct Case {
    uint16_t year, month, day;
    const char* line;
  };
  const Case cases[] = {
      {1995, 6, 5, "HALDOR REPORT, Dated June 5 1995"},
      {1994, 1, 31, "HALDOR REPORT, Dated Jan. 31 1994"},
      {2001, 5, 1, "HALDOR REPORT, Dated May 1 2001"},
      {1999, 7, 14, "HALDOR REPORT, Dated July 14 1999"},
      {1980, 9, 9, "HALDOR REPORT, Dated Sep. 9 1980"},
      {2024, 12, 25, "HALDOR REPORT, Dated Dec. 25 2024"},
  };
  for (const Case& c : cases) {
    StartYear = c.year;
    StartMonth = c.month;
    StartDay = c.day;
    EXPECT_EQ(ReportHeaderLine(), c.line);
  }
  // The start date is global state, so it is reset lest the last row's date reach the next test.
  ResetEnvironmentState();
}

TEST(ReportHeader, IsTheDateAtStartUp) {
  test::TestMachine tm;
  // Two seconds before midnight on a leap day: a header dated after the clock has passed midnight
  // would read Mar. 1.
  tm.config.settings.clock = machine::ClockStart{1996, 2, 29, 23, 59, 58};
  tm.cDrive.Write("FOO.COM", test::SignatureFile(1000, 2300));
  tm.cDrive.Write("AAA/BIG.DAT", test::PlainFile(4000));
  const test::ScanRun run = test::RunScan(tm, {"C:\\"}, "n");
  ASSERT_EQ(run.code, 0);
  EXPECT_EQ(test::SplitLines(tm.cDrive.Read("HALDOR.RPT")).at(0),
            "HALDOR REPORT, Dated Feb. 29 1996");
}

// One summary: the counters, modes and elapsed time that go in, and the exact lines that must come
// out in both places.
struct SummaryCase {
  const char* what;
  uint32_t files, infected;
  bool remove, noReport;
  uint32_t elapsedMs;
  std::vector<std::string> console;
  std::vector<std::string> appended;  // the report's lines after the findings
};

TEST(ReportSummary, ConsoleAndReportLines) {
  // The speed is files times 60000 divided by the milliseconds: 45 files in 30000 ms give 90, 20
  // files in 500 ms give 2400. It appears on the console only, and with ten files the console
  // shows neither time nor speed, though the report still gets its time line. Without findings, or
  // with NoReport set, nothing is appended.
  const SummaryCase cases[] = {
      {"findings, time and speed",
       45,
       2,
       false,
       false,
       30000,
       {"", "2 virus or inoculations found.", "",
        "45 file(s) processed in 0 minutes and 30 seconds.", "At 90 files/minute."},
       {"", "2 virus or inoculations found.", "45 file(s) processed in 0 minutes and 30 seconds."}},
      {"ten files give no speed",
       10,
       1,
       false,
       false,
       30000,
       {"", "1 virus or inoculations found."},
       {"", "1 virus or inoculations found.", "10 file(s) processed in 0 minutes and 30 seconds."}},
      {"no findings: time and speed only, and no report",
       11,
       0,
       true,
       false,
       60000,
       {"", "11 file(s) processed in 1 minutes and 0 seconds.", "At 11 files/minute."},
       {}},
      {"remove mode without a report file",
       20,
       3,
       true,
       true,
       500,
       {"", "3 virus or inoculations found or removed.", "",
        "20 file(s) processed in less than a second.", "At 2400 files/minute."},
       {}},
      {"counts past 65535",
       70000,
       70000,
       false,
       false,
       70000,
       {"", "70000 virus or inoculations found.", "",
        "70000 file(s) processed in 1 minutes and 10 seconds.", "At 60000 files/minute."},
       {"", "70000 virus or inoculations found.",
        "70000 file(s) processed in 1 minutes and 10 seconds."}},
  };
  for (const SummaryCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::TestMachine tm;
    // Stands in for the report a scan has already begun: header, blank line and one finding, three
    // lines in all. ShowSummary appends to it.
    tm.cDrive.Write("HALDOR.RPT", "HALDOR REPORT, Dated June 5 1995\r\n\r\nC:\\X.COM, is\r\n");
    test::PrepareUnits(tm);
    MarkStartTime();
    // Moves the machine's clock on, so the elapsed time counted from MarkStartTime is the same in
    // every run.
    tm.m().clock().Sleep(c.elapsedMs);
    FilesProcessed = c.files;
    InfectedCount = c.infected;
    RemoveMode = c.remove;
    NoReport = c.noReport;
    // Anything the start-up has printed lies before this offset and is left out of the comparison.
    const size_t consoleBefore = tm.console.str().size();
    ShowSummary();
    EXPECT_EQ(test::SplitLines(tm.console.str().substr(consoleBefore)), c.console);
    const std::vector<std::string> report = test::SplitLines(tm.cDrive.Read("HALDOR.RPT"));
    // Must stop the test when lines are missing, because begin() + 3 would otherwise point past
    // the end. An empty appended list means the file was left as it was.
    ASSERT_GE(report.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(report.begin() + 3, report.end()), c.appended);
  }
}

// The screen snapshots of a viewer session: one each time it waits on a
// changed screen.
std::vector<std::vector<std::string>> ViewerPages(const std::string& report,
                                                  const std::string& keys) {
  test::TestMachine tm;
  test::TempDir logDir;
  const std::string log = (logDir.path() / "screens.log").string();
  tm.config.screenLogFile = log;
  tm.config.keys = keys;
  tm.cDrive.Write("HALDOR.RPT", report);
  test::PrepareUnits(tm);
  ViewReport();
  // The log is read only after the machine has finished, when all its snapshots are written.
  tm.m().Finish();
  std::vector<std::vector<std::string>> pages;
  std::vector<std::string> page;
  for (const std::string& line : test::SplitLines(logDir.Read("screens.log"))) {
    // A line with a lone form feed closes a snapshot. The page gathered after the last one is
    // added below if it holds any lines.
    if (line == "\f") {
      pages.push_back(page);
      page.clear();
    } else {
      page.push_back(line);
    }
  }
  if (!page.empty()) pages.push_back(page);
  return pages;
}

// Two digits keep every number at the same place in its line, so the viewer test can read it back
// from the sixth character.
std::string NumberedReport(int lines) {
  std::string text;
  for (int i = 1; i <= lines; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "LINE %02d", i);
    text += std::string(line) + "\r\n";
  }
  return text;
}

// One byte a screen cell: ASCII as it is, every other character as '#'.
std::string Cells(const std::string& utf8) {
  std::string cells;
  for (const char ch : utf8) {
    const auto byte = static_cast<unsigned char>(ch);
    // Bytes from 0x80 to 0xBF continue a character and are dropped, so a character of several
    // bytes still gives one '#' and the columns stay true.
    if (byte < 0x80) {
      cells += ch;
    } else if (byte >= 0xC0) {
      cells += '#';
    }
  }
  return cells;
}

// The text of page row r (1 to 21): screen row r + 2, columns 4 to 77.
std::string PageRow(const std::vector<std::string>& screen, int r) {
  std::string row = Cells(screen.at(static_cast<size_t>(r + 1))).substr(3, 74);
  // On a blank row find_last_not_of returns npos, and adding 1 wraps it to 0, which gives an empty
  // string.
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

// A page shows 21 lines and PgUp and PgDn move by 20, so one line stays in view. The last top line
// is 40, since 40 + 20 = 60. End goes to 40, PgUp to 20, Home to 1, PgDn to 21, and the next PgDn
// would reach 41 but stops at 40.
TEST(ReportViewer, PageMovesOnASixtyLineReport) {
  const auto pages = ViewerPages(NumberedReport(60), "End Down PgUp Home Up PgDn PgDn PgDn Esc");
  // Keys that leave the top line where it is draw nothing and leave no snapshot.
  const std::vector<std::string> firstRows = {"LINE 01", "LINE 40", "LINE 20",
                                              "LINE 01", "LINE 21", "LINE 40"};
  // Asks for one snapshot more than the listed pages, so the last page compared is not the final
  // snapshot of the session.
  ASSERT_GE(pages.size(), firstRows.size() + 1);
  for (size_t i = 0; i < firstRows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(PageRow(pages[i], 1), firstRows[i]);
    const int last = std::stoi(firstRows[i].substr(5)) + 20;
    EXPECT_EQ(PageRow(pages[i], 21), "LINE " + std::to_string(last));
  }
  // The report's first line also appears in the top row of the screen, with a blank on each side.
  EXPECT_NE(pages[0][0].find(" LINE 01 "), std::string::npos) << pages[0][0];
}

TEST(ReportViewer, ShortReportStaysOnItsFirstPage) {
  const auto pages = ViewerPages(NumberedReport(12), "PgDn End Down Up PgUp Enter");
  ASSERT_GE(pages.size(), 1u);
  EXPECT_EQ(PageRow(pages[0], 1), "LINE 01");
  EXPECT_EQ(PageRow(pages[0], 12), "LINE 12");
  // Twelve lines do not fill the 21 rows, and the rows after the text must be blank.
  EXPECT_EQ(PageRow(pages[0], 13), "");
  // Every later snapshot before the viewer closed shows the same page.
  for (size_t i = 1; i + 1 < pages.size(); ++i) EXPECT_EQ(pages[i], pages[0]);
}

TEST(ReportViewer, LongLineTakesOneRowCutToTheTextArea) {
  // 103 characters, against 74 in the text area. The rest is cut off and not wrapped, so NEXT
  // still stands in row 3.
  const std::string longLine = "C:\\" + std::string(96, 'X') + ".COM";
  const auto pages =
      ViewerPages("HALDOR REPORT, Dated June 5 1995\r\n" + longLine + "\r\nNEXT\r\n", "Esc");
  ASSERT_GE(pages.size(), 1u);
  EXPECT_EQ(PageRow(pages[0], 2), longLine.substr(0, 74));
  EXPECT_EQ(PageRow(pages[0], 3), "NEXT");
}

}  // namespace
}  // namespace kestrum
