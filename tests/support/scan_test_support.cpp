/*
 * Builds synthetic files and drives the program at two levels. RunScan starts a machine and runs
 * the whole program, returning its exit code and console text. For unit tests PrepareUnits comes
 * first, then EnterFile selects a directory and a file through the globals the units share.
 */
#include "tests/support/scan_test_support.h"

#include <sstream>

#include "rtl/dos_calls.h"
#include "rtl/files.h"
#include "rtl/io_result.h"
#include "scan/program_body.h"
#include "scan/program_state.h"
#include "scan/unit_startup.h"
#include "scan/walk.h"
#include "system/environment.h"
#include "ui/screen_setup.h"

namespace kestrum::test {

namespace {
// CurrentEntry points here after EnterFile returns, so the record must outlive that call; the next
// EnterFile overwrites it.
rtl::SearchRec gEntry;
}

// The defaults give 3300 bytes: 0xE9, then 1000 as E8 03, and the probe at 1007 to 1010.
// `displacement` + `distance` must be at least 3 to hold the jump.
std::string SignatureFile(uint16_t displacement, int32_t distance, bool probe, uint8_t first) {
  std::string bytes(static_cast<size_t>(displacement + distance), '\0');
  bytes[0] = static_cast<char>(first);
  bytes[1] = static_cast<char>(displacement & 0xFF);
  bytes[2] = static_cast<char>(displacement >> 8);
  if (probe) {
    const size_t at = size_t{displacement} + 7;
    const char kProbe[4] = {'\x90', '\x51', '\xBE', '\x01'};
    // A short `distance` cuts the probe off at the end of the file: with 9 only its first two
    // bytes fit.
    for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = kProbe[i];
  }
  return bytes;
}

std::string PlainFile(size_t size, uint8_t first) {
  std::string bytes(size, '\0');
  if (size > 0) bytes[0] = static_cast<char>(first);
  return bytes;
}

ScanRun RunScan(TestMachine& tm, const std::vector<std::string>& args, const std::string& keys) {
  tm.config.programArgs = args;
  tm.config.keys = keys;
  tm.Start();
  ScanRun run;
  run.code = RunKestrum();
  run.console = tm.console.str();
  run.lines = SplitLines(run.console);
  return run;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines,
                                           const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  }
  return found;
}

void PrepareUnits(TestMachine& tm) {
  tm.Start();
  ResetAllUnits();
  StartScreenUnits();
  TargetPath = "C:\\";
  TargetDrive = 'C';
  TargetRoot = "C:\\";
  ReportDir = "C:\\";
  StartDir = "C:\\";
  CurrentDir = "C:\\";
  rtl::FileOpenMode = 0;
  rtl::ChDir("C:\\");
  (void)rtl::IoResult();
}

void EnterFile(const std::string& dosDir, const std::string& name) {
  CurrentDir = dosDir;
  rtl::ChDir(dosDir);
  (void)rtl::IoResult();
  // Clearing the record first keeps an earlier search's fields out of this one.
  gEntry = rtl::SearchRec{};
  rtl::FindFirst(name, 0x3F, gEntry);
  CurrentEntry = &gEntry;
}

}  // namespace kestrum::test
