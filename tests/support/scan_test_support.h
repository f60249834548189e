#pragma once
// Helpers for the tests of the walk, the examination, the report and the
// disposal: synthetic files that carry only the signature's bytes, runs of
// the whole program, and the unit-level set-up for one directory.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_machine.h"

namespace kestrum::test {

// A file of displacement + distance bytes of zero filler: a near jump (or
// `first`) with the displacement, and, when `probe`, the four signature bytes
// at displacement + 7. No code of any virus: only the bytes the test looks for.
// The defaults make a file of "Big Morlap": size - displacement = 2300.
std::string SignatureFile(uint16_t displacement = 1000, int32_t distance = 2300, bool probe = true,
                          uint8_t first = 0xE9);
// A clean file of `size` bytes starting with `first`.
std::string PlainFile(size_t size, uint8_t first = 0x00);

struct ScanRun {
  int code = -1;
  std::string console;             // the headless console lines, UTF-8
  std::vector<std::string> lines;  // the same, one entry a line
};

// Runs the whole program with these parameters and scripted keys.
ScanRun RunScan(TestMachine& tm, const std::vector<std::string>& args, const std::string& keys);

std::vector<std::string> SplitLines(const std::string& text);
// The lines of `lines` that begin with `prefix`, in order.
std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines,
                                           const std::string& prefix);

// Unit-level set-up: the machine started, every unit reset, the screen
// initialised, C:\ the target, the report and the current directory.
void PrepareUnits(TestMachine& tm);
// Makes `dosDir` current and the scanned directory, finds `name` in it and
// keeps its search entry as the walk's current entry.
void EnterFile(const std::string& dosDir, const std::string& name);

}  // namespace kestrum::test
