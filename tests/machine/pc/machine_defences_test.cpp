// The machine's side of the defences, through DOS: a child program run from a
// drive, the simulated resident infector, and what conventional memory holds.
#include <gtest/gtest.h>

#include <string>

#include "machine/pc/conventional_memory.h"
#include "machine/pc/machine.h"
#include "machine/pc/shipped_program.h"
#include "rtl/dos_calls.h"
#include "system/self_integrity.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

TEST(MachineChild, ProgramFileRunsFromTheProgramDriveAndPrintsItsLine) {
  TestMachine tm;
  tm.Start();
  const std::string path = tm.m().ProgramPath();
  machine::ExecResult result;
  // A nonzero start value, so the zero expected below proves that Exec stored the child's exit
  // code.
  result.exitCode = 0x55;
  EXPECT_EQ(tm.m().dos().Exec(path, "", result), machine::dos_error::kNone);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(
      tm.console.str().find("KESTRUM runs on its host machine: start it with kestrum on Linux."),
      std::string::npos);
  // Running the program leaves its file on the drive at the shipped size.
  EXPECT_EQ(tm.programDir.Read("KESTRUM.EXE").size(), machine::ShippedProgramFile().size());
}

TEST(MachineChild, InfectorGrowsEveryProgramItRuns) {
  TestMachine tm;
  tm.config.settings.infectOnExec = 40'000;  // more than one write of the filler
  tm.cDrive.Write("RUNME.COM", std::string("\x90\xCD\x20", 3));
  tm.Start();
  machine::ExecResult result;
  EXPECT_EQ(tm.m().dos().Exec("C:\\RUNME.COM", "", result), machine::dos_error::kNone);
  const std::string grown = tm.cDrive.Read("RUNME.COM");
  ASSERT_EQ(grown.size(), 3u + 40'000u);
  // The old three bytes still lead the file, so the 40,000 new ones were added behind them.
  EXPECT_EQ(grown.substr(0, 3), std::string("\x90\xCD\x20", 3));
  EXPECT_EQ(tm.m().dos().Exec("C:\\MISSING.COM", "", result), machine::dos_error::kFileNotFound);
}

TEST(MachineMemory, ResidentPatternIsPlacedBelow192KbUnmasked) {
  TestMachine tm;
  tm.config.settings.residentPattern = true;
  tm.Start();
  const uint32_t at =
      machine::Memory::Linear(machine::kResidentPatternSegment, machine::kResidentPatternOffset);
  // at + 5 is the address just past the five-byte pattern, so the whole pattern has to end below
  // 196,608.
  EXPECT_LT(at + 5, 192u * 1024);
  // Only the first byte is stored masked; XOR with PatternMask gives the value expected in memory.
  // The other four are compared as they stand.
  EXPECT_EQ(tm.m().memory().ReadByte(at), MemoryPattern[0] ^ PatternMask);
  for (uint32_t i = 1; i < 5; ++i) EXPECT_EQ(tm.m().memory().ReadByte(at + i), MemoryPattern[i]);
  // The program's own copy is stored masked: it never matches itself.
  EXPECT_NE(MemoryPattern[0], tm.m().memory().ReadByte(at));
}

TEST(MachineMemory, MemoryImageIsLoadedFromZeroKeepingTheBiosDataArea) {
  TestMachine tm;
  TempDir dir;
  std::string picture(0x20000, '\x11');
  const uint32_t at = 0x1A2B3;
  // Plants the pattern unmasked, as the scan has to meet it. It ends at 0x1A2B7, well inside the
  // 0x20000-byte picture.
  for (size_t i = 0; i < 5; ++i)
    picture[at + i] = static_cast<char>(i == 0 ? MemoryPattern[0] ^ PatternMask : MemoryPattern[i]);
  tm.config.settings.memoryImage = dir.Write("mem.bin", picture).string();
  tm.Start();
  EXPECT_EQ(tm.m().memory().ReadByte(0), 0x11);
  EXPECT_EQ(tm.m().memory().ReadByte(0x1FFFF), 0x11);
  // The picture covers this word too. Had the load overwritten it, it would read 0x1111, which is
  // 4369, instead of 640.
  EXPECT_EQ(tm.m().memory().PeekW(0x40, machine::Memory::kMemorySizeKb), 640);
  EXPECT_TRUE(ScanMemoryForVirus());
}

TEST(MachineMemory, UnusableMemoryImageIsAClearHostError) {
  TempDir dir;
  struct Case {
    std::string path;
    int status;
  };
  // A missing file gives 66, the sysexits code for no input. One of 700 KB, more than the 640 KB
  // of conventional memory, gives 65, bad data.
  for (const Case& c : {Case{(dir.path() / "missing.bin").string(), 66},
                        Case{dir.Write("big.bin", std::string(700 * 1024, '\0')).string(), 65}}) {
    TestMachine tm;
    tm.config.settings.memoryImage = c.path;
    try {
      tm.Start();
      // Reached only when Start returns normally; the failure is not fatal, so the next case still
      // runs.
      ADD_FAILURE() << c.path << " was accepted";
    } catch (const machine::HostError& e) {
      EXPECT_EQ(e.status(), c.status) << e.what();
    }
  }
}

}  // namespace
}  // namespace kestrum::test
