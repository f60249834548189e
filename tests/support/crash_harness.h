#pragma once
// Test support: runs of the kestrum binary cut off before each of their
// writes (crash_after_writes) or with one write failing (fail_after_writes),
// each in a fresh copy of a scenario's fixture, many at once. After each run
// the scenario checks what was left; then the run is repeated to its end and
// the result compared with that of a run never cut off.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/kestrum_binary.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {

struct CrashScenario {
  std::string name;
  // Makes the fixture in `dir`; returns kestrum's arguments for a run on it.
  std::function<std::vector<std::string>(const TempDir& dir)> make;
  // What a cut-off or failed run may leave: "" when sound, else the fault.
  // Called before any repair run.
  std::function<std::string(const TempDir& dir)> checkLeft;
  // After a run with a failing write: whether what the run said agrees
  // with what it left ("" when it does). Optional.
  std::function<std::string(const TempDir& dir, const std::string& console)> checkTold;
  // The state that a run to the end must leave, to compare runs.
  std::function<std::string(const TempDir& dir)> finalState;
  // Disk images of the fixture (relative to the folder; NAME@SECTOR for a
  // partition starting at that sector): fsck.fat -n must find them clean
  // after every run to the end, and after a cut-off run either clean or with
  // leftovers that the next run tidies up.
  std::vector<std::string> images;
  // Ends other than an uncut run's that the program's own steps give when
  // a run is cut off between two of them (no write order of the machine can
  // join two DOS calls): a name for the notes, and whether `dir` shows it
  // (given the uncut run's final state).
  struct KnownEnd {
    std::string name;
    std::function<bool(const TempDir& dir, const std::string& reference)> holds;
  };
  std::vector<KnownEnd> knownEnds;
};

struct SweepOptions {
  bool everyPoint = false;  // every cut point, else a seeded sample
  size_t sample = 40;       // cut points of a sample
  size_t failSample = 16;   // failing writes of a sample
  uint32_t seed = 20261225;
  unsigned jobs = 8;
};

struct SweepResult {
  uint64_t writes = 0;  // of a run to the end
  size_t cutsTried = 0;
  size_t failsTried = 0;
  std::vector<std::string> faults;          // one line each
  std::map<std::string, size_t> knownEnds;  // how often each was met
  std::map<std::string, size_t> leftovers;  // fsck.fat's findings after a cut, tidied later
  size_t otherDialogue = 0;                 // failing writes after which the questions changed
};

// A run of the binary: the exit status, or 128 + the signal that ended it.
using ChildRun = BinaryRun;
ChildRun RunChild(const TempDir& dir, const std::vector<std::string>& args);

// The number of writes a run to the end makes, found from cut-off runs.
uint64_t CountWrites(const CrashScenario& scenario);

SweepResult Sweep(const CrashScenario& scenario, const SweepOptions& options);

// The options of the test suite, or of a full sweep when the environment
// sets KESTRUM_CRASH_SWEEP=all (tools/crash-sweep).
SweepOptions SweepOptionsFromEnvironment();

// Helpers for the scenarios' checks.
// Every file below `root` by its relative path, with its bytes.
std::map<std::string, std::string> HostFiles(const std::filesystem::path& root);
// The files of a FAT image (long names where they have one) read by mtools;
// `image` may name a partition as NAME@SECTOR.
std::map<std::string, std::string> ImageFiles(const std::filesystem::path& image);
// fsck.fat -n: "" when clean, else its report.
std::string FsckReport(const std::filesystem::path& image);

}  // namespace kestrum::test
