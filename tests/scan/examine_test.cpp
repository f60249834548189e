// The examination of one file: result lines on the screen and in the report,
// the 32-bit counters, the piggyback test and its cadence, and the report
// medium's critical errors.
#include "scan/examine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/halt.h"
#include "scan/program_state.h"
#include "scan/report.h"
#include "tests/support/scan_test_support.h"

namespace kestrum {
namespace {

using test::LinesStartingWith;
using test::RunScan;
using test::SignatureFile;

// Checks the examination of files at two levels. Whole scans go through RunScan and are judged by
// exit code, screen lines and the report left on C:. Single calls of ExamineFile and
// PiggybackCheck run after PrepareUnits, with the globals ExpectedFree, FilesProcessed and
// WriteProtected set by hand just before the call. A detected loss of free space ends the scan by
// throwing rtl::HaltRequest, which a whole run turns into exit code 1.
TEST(ExamineLines, ReportOnlyModeScreenAndReportByteForByte) {
  test::TestMachine tm;
  tm.cDrive.Write("SUB/FOO.COM", SignatureFile(1000, 2300));
  const test::ScanRun run = RunScan(tm, {"C:\\"}, "n");
  ASSERT_EQ(run.code, 0);
  EXPECT_EQ(LinesStartingWith(run.lines, "FOO.COM"),
            std::vector<std::string>{"FOO.COM, is infected by Big Morlap."});
  EXPECT_EQ(LinesStartingWith(run.lines, "1 virus"),
            std::vector<std::string>{"1 virus or inoculations found."});
  const std::string report = tm.cDrive.Read("HALDOR.RPT");
  const std::string head =
      "HALDOR REPORT, Dated June 5 1995\r\n"
      "\r\n"
      "C:\\SUB\\FOO.COM, is infected by Big Morlap\r\n"
      "\r\n"
      "1 virus or inoculations found.\r\n";
  ASSERT_GE(report.size(), head.size());
  EXPECT_EQ(report.substr(0, head.size()), head);
  // The last line holds a time that differs from run to run, so only its fixed words, its line end
  // and the fact that it is a single line are checked.
  const std::string tail = report.substr(head.size());
  EXPECT_EQ(tail.rfind(" file(s) processed in ", std::string::npos) != std::string::npos, true)
      << tail;
  EXPECT_EQ(tail.substr(tail.size() - 2), "\r\n");
  EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 1);
}

TEST(ExamineLines, CleanPassLeavesNoReport) {
  test::TestMachine tm;
  tm.cDrive.Write("CLEAN.COM", test::PlainFile(3000, 0xE9));
  const test::ScanRun run = RunScan(tm, {"C:\\"}, "");
  EXPECT_EQ(run.code, 0);
  EXPECT_FALSE(tm.cDrive.Exists("HALDOR.RPT"));
  EXPECT_TRUE(LinesStartingWith(run.lines, "0 virus").empty());
}

TEST(ExamineCounters, CountPastSixtyFiveThousandAndPiggybackCadence) {
  struct Case {
    uint32_t before;
    bool checks;  // the piggyback test runs for this file
  };
  // The test runs when the count including this file is a multiple of 5: 4 becomes 5 and 65534
  // becomes 65535, but 65535 becomes 65536, which is not. A 16-bit counter would wrap to 0 there
  // and wrongly run the test.
  const Case cases[] = {{0, false},    {3, false},     {4, true},    {9, true},
                        {65534, true}, {65535, false}, {65539, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    test::TestMachine tm;
    tm.cDrive.Write("F.TXT", "small");
    test::PrepareUnits(tm);
    test::EnterFile("C:\\", "F.TXT");
    // An expected free space no drive has: the test fires whenever it runs.
    ExpectedFree = INT32_MAX;
    FilesProcessed = c.before;
    if (c.checks) {
      EXPECT_THROW(ExamineFile(), rtl::HaltRequest);
      EXPECT_EQ(rtl::ExitLevel, 1);
    } else {
      EXPECT_NO_THROW(ExamineFile());
    }
    // Holds in the halting cases too, so the file has to be counted before the test can throw.
    EXPECT_EQ(FilesProcessed, c.before + 1);
  }
}

TEST(ExaminePiggyback, WriteProtectedTargetNeverTests) {
  test::TestMachine tm;
  test::PrepareUnits(tm);
  ExpectedFree = INT32_MAX;
  WriteProtected = true;
  EXPECT_NO_THROW(PiggybackCheck());
  // With the same expected value the call now halts, which proves that the flag alone kept it
  // quiet above.
  WriteProtected = false;
  EXPECT_THROW(PiggybackCheck(), rtl::HaltRequest);
}

TEST(ExaminePiggyback, LeakingDriveStopsTheScanWithCodeOne) {
  test::TestMachine tm;
  // Twelve files, four in each of three directories, take the count past 5 and 10, where the test
  // is due. At 300 bytes they are large enough to be opened.
  for (int i = 0; i < 12; ++i) {
    tm.cDrive.Write("D" + std::to_string(i % 3) + "/F" + std::to_string(i) + ".DAT",
                    test::PlainFile(300));
  }
  // More than one 512-byte cluster, so the loss shows in free space that is counted in whole
  // clusters.
  tm.config.settings.leakBytes['C' - 'A'] = 600;
  const test::ScanRun run = RunScan(tm, {"C:\\"}, "");
  EXPECT_EQ(run.code, 1);
  const auto caution = std::find(run.lines.begin(), run.lines.end(),
                                 "Caution! Piggybacking detected, search halted!");
  EXPECT_NE(caution, run.lines.end()) << run.console;
}

// The report grows on the scanned drive itself, one line for each of the twelve findings. Unless
// the expected free space follows these writes, the test at the fifth or tenth file would take
// them for a loss and halt with code 1.
TEST(ExaminePiggyback, ReportWritesAreBookedAndRaiseNoAlarm) {
  test::TestMachine tm;
  for (int i = 0; i < 12; ++i) {
    tm.cDrive.Write("D" + std::to_string(i % 3) + "/F" + std::to_string(i) + ".COM",
                    SignatureFile(1000, 2300));
  }
  // A fixed amount keeps changes in the host's own free space from raising the alarm.
  tm.config.settings.freeBytes['C' - 'A'] = 1000000;
  const test::ScanRun run = RunScan(tm, {"C:\\"}, "n");
  EXPECT_EQ(run.code, 0) << run.console;
  EXPECT_EQ(LinesStartingWith(run.lines, "12 virus"),
            std::vector<std::string>{"12 virus or inoculations found."});
}

// A critical error on the report's drive ends the run with a message and code 0, unlike the
// piggyback halt with its code 1, and leaves no report file behind.
TEST(ExamineReport, UnusableReportMediumStopsWithCodeZero) {
  test::TestMachine tm;
  tm.cDrive.Write("FOO.COM", SignatureFile(1000, 2300));
  tm.config.settings.failCode['C' - 'A'] = 162;
  const test::ScanRun run = RunScan(tm, {"C:\\"}, "");
  EXPECT_EQ(run.code, 0);
  const auto stop = std::find(run.lines.begin(), run.lines.end(),
                              "Cannot read or write to target. Unusable media or bad drive.");
  EXPECT_NE(stop, run.lines.end()) << run.console;
  EXPECT_FALSE(tm.cDrive.Exists("HALDOR.RPT"));
}

}  // namespace
}  // namespace kestrum
