#pragma once
// One file entry: name filter, count, piggyback test, the test of the file,
// and its result lines on the screen and in the report.
#include <array>
#include <cstdint>
#include <string>

#include "rtl/files.h"

namespace kestrum {

inline uint8_t FileAttr = 0;
inline int32_t FileSize = 0;
inline rtl::File WorkFile;
inline std::array<uint8_t, 100> FileHeader{};
// What the first bytes and the name make of the file under test.
enum FileKindCode : uint8_t { kNotExamined = 0, kComLike = 1, kExeFile = 2, kOtherFile = 3 };
inline uint8_t FileKind = kNotExamined;
inline bool Infected = false;
inline bool Disposed = false;
inline std::string Outcome;  // at most 40

bool InComFirstBytes(uint8_t firstByte);

// The result lines of the file under test, for the screen and for the report.
std::string ScreenResultLine(const std::string& name);
std::string ReportResultLine();

void ExamineFile();
void TestFile();
void PiggybackCheck();
void WriteReportLine();

void ResetExamineState();

}  // namespace kestrum
