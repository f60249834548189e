#pragma once
// Start-up environment checks: DOS version, OS/2, the last drive, the start
// date, the machine class, HomeDir, drive probes, the memory threshold kept in
// QZ.INI, and the VSAFE test.
#include <cstdint>
#include <string>

namespace kestrum {

inline uint16_t DosVersion = 0;
inline bool UnderOS2 = false;
inline char LastDrive = '\0';
inline uint16_t StartYear = 0, StartMonth = 0, StartDay = 0, StartWeekday = 0;
inline bool AtClassMachine = false;
inline bool WindowsRunning = false;
inline std::string HomeDir;  // always ends in a backslash
inline std::string IniPath;
inline bool DriveRemote = false;
inline bool DriveSubst = false;

void SystemStartup();
void FindLastDrive();
bool DriveAnswers(char letter);
bool ProbeDrive(char letter);
bool IsNetworkSystemDir(const std::string& path);
void CheckMemoryThreshold();
bool VsafeResident();

void ResetEnvironmentState();

}  // namespace kestrum
