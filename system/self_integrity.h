#pragma once
// The program file checked against the header it was shipped with, restored
// when foreign code has attached itself, and the resident-pattern memory search.
#include <array>
#include <cstdint>
#include <string>

#include "rtl/files.h"

namespace kestrum {

// Build values (cmake/ProgramFile.cmake).
inline constexpr char BuildModeCode[] = KESTRUM_BUILD_MODE_CODE;
inline constexpr char HeaderSourceName[] = KESTRUM_HEADER_SOURCE_NAME;
// The resident virus's code pattern; only its first 5 bytes take part, and
// byte 0 is stored combined with PatternMask.
inline constexpr std::array<uint8_t, 8> MemoryPattern = {KESTRUM_MEMORY_PATTERN};
inline constexpr uint8_t PatternMask = KESTRUM_PATTERN_MASK;

inline std::array<uint16_t, 16> ExpectedHeader{};  // words 1 to 15
inline std::array<uint16_t, 15> ProgHeader{};      // words 1 to 14
inline std::string ProgPath;
inline int32_t ActualSize = 0;
inline int32_t ExpectedSize = 0;
inline bool ProgFileOpened = false;
inline bool ForceRestore = false;
// The one file variable of the self-integrity steps, assigned to the program
// file, and the program file's name without its extension letters.
inline rtl::File ProgFile;
inline std::string BareName;
// The name the program file carries while the steps work on it: BareName, or
// its own name when the rename to BareName failed (a protected drive, or a
// file of that name already there, which must never be written to).
inline std::string ProgFileName;

void WriteHeaderSource();
// Defined in system/expected_header_<stage>.cpp: the first build stage assigns
// zeros, the final one the values the first stage read from KESTRUM.EXE.
void FillExpectedHeader();
void MeasureProgramFile();
bool ForceRestoreAsked();
void CheckSelf(bool HaltAfter);
void SaveForeignCode(bool appended);
void MoveFileBack();
bool ScanMemoryForVirus();

void ResetSelfIntegrityState();

}  // namespace kestrum
