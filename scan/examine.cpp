// One file entry of the walk: the name filter, the count, the piggyback test
// on every fifth file, the "Through file " status line and the result lines.
#include "scan/examine.h"
#include "scan/detect.h"

#include <algorithm>
#include <array>

#include "scan/program_body.h"
#include "scan/program_state.h"
#include "scan/walk.h"
#include "ui/input.h"
#include "ui/kit_calls.h"
#include "ui/windows.h"

namespace kestrum {

namespace {

constexpr std::array<uint8_t, 16> kComFirstBytes{0x2E, 0x56, 0x81, 0x8C, 0x90, 0x91, 0x96, 0xB4,
                                                 0xB8, 0xBC, 0xBD, 0xE8, 0xE9, 0xEA, 0xEB, 0xFF};

}  // namespace

bool InComFirstBytes(uint8_t firstByte) {
  for (const uint8_t b : kComFirstBytes) {
    if (b == firstByte) return true;
  }
  return false;
}

void ExamineFile() {
  if (CurrentEntry == nullptr) return;
  const std::string name = CurrentEntry->name;
  if (ExecOnly && !HasExecutableName(name)) return;
  Disposed = false;
  CurrentPath.assign(CurrentDir);
  if (CurrentDir.size() != 3) CurrentPath += '\\';
  CurrentPath += name;
  CurrentPath.resize(std::min<size_t>(CurrentPath.size(), 255));
  FileAttr = CurrentEntry->attr;
  FileSize = CurrentEntry->size;

  // The count runs on in 32 bits; the cadence of the piggyback test follows it.
  ++FilesProcessed;
  if (FilesProcessed % 5 == 0) PiggybackCheck();

  // The status line of every file, in a buffer kept from file to file.
  static std::string through;
  through.assign("Through file ").append(name);
  bool firstResult = true;
  do {
    ClearCurrentLine();
    ConsoleWrite(through);
    Infected = false;
    TestFile();
    if (Infected) {
      if (firstResult) SoundRise();
      firstResult = false;
      ++InfectedCount;
      ClearCurrentLine();
      ConsoleLine(ScreenResultLine(name));
      WriteReportLine();
    }
    if (!RemoveMode) Infected = false;
  } while (Infected && !Disposed);
}

void ResetExamineState() {
  FileAttr = 0;
  FileSize = 0;
  WorkFile = rtl::File{};
  FileHeader = {};
  FileKind = kNotExamined;
  Infected = false;
  Disposed = false;
  Outcome.clear();
}

}  // namespace kestrum
