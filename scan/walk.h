#pragma once
// The directory walk, the file count, the progress bar and the key poll.
#include <array>
#include <cstdint>
#include <string>

#include "rtl/dos_calls.h"

namespace kestrum {

inline bool TopDone = false;
inline std::array<bool, 39> ProgressMarks{};  // cells 1 to 38
inline int32_t LastInfected = 0;
inline uint16_t KeyCode = 0;
// The entry ScanFiles is at; ExamineFile reads its name, attribute and size.
inline rtl::SearchRec* CurrentEntry = nullptr;

// Classes of directory entries by their attribute byte (as the search gives it).
bool IsDirectoryToDescend(const std::string& name, uint8_t attr);
bool IsFileToExamine(uint8_t attr);
bool IsFileToCount(uint8_t attr);
// True when the name holds ".COM", ".EXE" or ".SYS" (the executables' filter).
bool HasExecutableName(const std::string& name);
// The path ending in a backslash: one is added when it is missing.
std::string WithBackslash(const std::string& path);

void CountFiles(const std::string& path);
void WalkTree(const std::string& path);
void ScanDirectory(const std::string& path);
void ScanFiles();
void DrawProgress();
void PollKeys();

void ResetWalkState();

}  // namespace kestrum
