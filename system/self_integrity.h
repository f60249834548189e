#pragma once
// The program file checked against the header it was shipped with, restored
// when foreign code has attached itself, and the resident-pattern memory search.
#include <array>
#include <cstdint>
#include <string>

namespace kestrum {

inline std::array<uint16_t, 16> ExpectedHeader{};  // words 1 to 15
inline std::array<uint16_t, 15> ProgHeader{};      // words 1 to 14
inline std::string ProgPath;
inline int32_t ActualSize = 0;
inline int32_t ExpectedSize = 0;
inline bool ProgFileOpened = false;
inline bool ForceRestore = false;

void WriteHeaderSource();
void FillExpectedHeader();
void MeasureProgramFile();
bool ForceRestoreAsked();
void CheckSelf(bool HaltAfter);
void SaveForeignCode(bool appended);
void MoveFileBack();
bool ScanMemoryForVirus();

void ResetSelfIntegrityState();

}  // namespace kestrum
