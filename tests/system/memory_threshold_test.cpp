// The memory question and the settings file after each answer, through the
// program's start-up (/COMP stops it right after the question).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "scan/program_body.h"
#include "system/environment.h"
#include "tests/support/test_machine.h"
#include "ui/screen_setup.h"

namespace kestrum {
namespace {

// Kept without the number in front, so a test can look for a given amount or prove that no amount
// was asked about.
constexpr const char* kQuestionTail =
    " Kb are missing from DOS memory! Confirm new threshold [Y/N]?";

// The 16-byte settings record: the accepted threshold in byte 11 and the version in bytes 14 and
// 15, low byte first, so 0602h is stored as 02h 06h. A nonzero fill marks the other bytes, to show
// that an update keeps them.
std::string Record(uint8_t threshold, uint8_t fill = 0, uint16_t version = 0x0602) {
  std::string rec(16, static_cast<char>(fill));
  rec[11] = static_cast<char>(threshold);
  rec[14] = static_cast<char>(version & 0xFF);
  rec[15] = static_cast<char>(version >> 8);
  return rec;
}

struct StartupRun {
  int exitCode = -1;
  std::string log;
  // Kept apart from the contents because a missing file and an empty one both leave the text
  // empty.
  bool iniExists = false;
  std::string ini;
};

// One start-up on a fresh machine; a null `existing` means there is no settings file beforehand.
// The machine is local, so the log and the file are copied into the result before it goes away.
StartupRun RunWith(uint16_t memoryKb, const std::string& keys, const std::string* existing,
                   const std::string& extraSetting = {}) {
  test::TestMachine tm;
  tm.config.settings.memoryKb = memoryKb;
  tm.config.keys = keys;
  tm.config.programArgs = {"/COMP"};
  tm.config.screenLogFile = (tm.cDrive.path() / "screen.log").string();
  if (!extraSetting.empty())
    machine::ApplySetting(tm.config.settings, extraSetting.substr(0, extraSetting.find('=')),
                          extraSetting.substr(extraSetting.find('=') + 1));
  if (existing) tm.programDir.Write("QZ.INI", *existing);
  tm.Start();
  StartupRun run;
  run.exitCode = RunKestrum();
  tm.m().Finish();
  run.log = tm.cDrive.Read("screen.log");
  run.iniExists = tm.programDir.Exists("QZ.INI");
  if (run.iniExists) run.ini = tm.programDir.Read("QZ.INI");
  return run;
}

TEST(MemoryThreshold, FullMemoryAsksNothingAndCreatesTheFile) {
  const StartupRun run = RunWith(640, "", nullptr);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.log.find(kQuestionTail), std::string::npos);
  EXPECT_EQ(run.ini, Record(0));
}

// 640 - 639 = 1 Kb is missing. The second run starts from the stored answer and has no keys to
// give, so it must pass without a question.
TEST(MemoryThreshold, OneMissingKbAskedAndStoredOnYes) {
  const StartupRun run = RunWith(639, "y", nullptr);
  EXPECT_NE(run.log.find(std::string("1") + kQuestionTail), std::string::npos);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.ini, Record(1));
  const std::string stored = Record(1);
  EXPECT_EQ(RunWith(639, "", &stored).log.find(kQuestionTail), std::string::npos);
}

// Refusing still leaves a record behind, with threshold 0, so the loss is not taken as accepted.
TEST(MemoryThreshold, DeclinedQuestionEndsAbnormally) {
  const StartupRun run = RunWith(639, "n", nullptr);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.ini, Record(0));
}

// 2 Kb are missing and 1 was accepted before, so the question names 1 while the record gets the
// total, 2. The filler and the version 0701h must survive.
TEST(MemoryThreshold, FurtherLossAsksForTheDifferenceAndKeepsForeignBytes) {
  const std::string stored = Record(1, 0x5A, 0x0701);
  const StartupRun run = RunWith(638, "Y", &stored);
  EXPECT_NE(run.log.find(std::string("1") + kQuestionTail), std::string::npos);
  EXPECT_EQ(run.ini, Record(2, 0x5A, 0x0701));
}

// Threshold 5 is more than the 1 Kb now missing. It goes to 0, not down to 1, and the user is not
// asked.
TEST(MemoryThreshold, ThresholdThatNoLongerFitsIsClearedSilently) {
  const std::string stored = Record(5, 0x11);
  const StartupRun run = RunWith(639, "", &stored);
  EXPECT_EQ(run.log.find(kQuestionTail), std::string::npos);
  EXPECT_EQ(run.ini, Record(0, 0x11));
}

TEST(MemoryThreshold, ClearedFileIsTheRecordAndNothingAfterIt) {
  // The record is written in place first, then the file is cut at 16 bytes.
  const std::string stored = Record(5, 0x33) + "tail";
  const StartupRun run = RunWith(639, "", &stored);
  EXPECT_EQ(run.ini, Record(0, 0x33));
}

TEST(MemoryThreshold, ClearingWritesInPlaceSoAFailingCreateLosesNothing) {
  // Every create on the program drive fails; the record is still cleared in
  // place and never deleted.
  const std::string stored = Record(5, 0x22);
  const StartupRun run = RunWith(639, "", &stored, "fail.D=156");
  EXPECT_TRUE(run.iniExists);
  EXPECT_EQ(run.ini, Record(0, 0x22));
}

// The question is asked and answered yes, but the record has no room; a file of no bytes must not
// stay behind.
TEST(MemoryThreshold, FullDiskLeavesNoEmptySettingsFile) {
  const StartupRun run = RunWith(639, "y", nullptr, "free.D=0");
  EXPECT_NE(run.log.find(std::string("1") + kQuestionTail), std::string::npos);
  EXPECT_FALSE(run.iniExists) << run.ini.size();
}

// 576 is 640 less one whole block of 64 Kb, and unlike the single Kb above this raises no
// question.
TEST(MemoryThreshold, WholeBlocksAreNotMissing) {
  const StartupRun run = RunWith(576, "", nullptr);
  EXPECT_EQ(run.log.find(kQuestionTail), std::string::npos);
  EXPECT_EQ(run.exitCode, 0);
}

}  // namespace
}  // namespace kestrum
