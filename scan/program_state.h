#pragma once
// The program state that every part of the scan program shares. Every
// variable starts at zero, false or empty unless given here.
#include <cstdint>
#include <string>

#include "rtl/files.h"
#include "rtl/halt.h"

namespace kestrum {

inline std::string TargetPath;  // at most 255
inline char TargetDrive = '\0';
inline std::string TargetRoot;  // "X:\"
inline std::string ReportDir;   // at most 67
inline std::string StartDir;    // at most 255
inline std::string FileMask;    // at most 255
inline bool MaskMode = false;
inline bool ExecOnly = false;
inline bool TopOnly = false;
inline bool RemoveMode = false;
inline bool NoReport = false;
inline bool WriteProtected = false;
inline bool VirusActive = false;
inline uint16_t FilesToProcess = 0;  // FFFFh: the count was abandoned
// Files examined and infections found in the pass. They count on past 65535
// (a large host tree holds more), where the progress bar's 16-bit arithmetic
// only ever sees counts that fit.
inline uint32_t FilesProcessed = 0;
inline uint32_t InfectedCount = 0;
inline int32_t ExpectedFree = 0;
inline bool ReportOpened = false;
inline int32_t BaitSize = 0;
inline bool AutoHandoff = false;  // configuration: set from the machine's `handoff`
inline uint8_t HandoffStage = 0;  // configuration
inline rtl::ExitProcedure SavedExitProc = nullptr;
inline rtl::TextFile ReportFile;
inline std::string CurrentDir;   // at most 255
inline std::string CurrentPath;  // at most 255
inline std::string VirusName;    // at most 12

// Puts every variable above back to its start value.
void ResetProgramState();

}  // namespace kestrum
