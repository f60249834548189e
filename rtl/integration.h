#pragma once
// The program's side of the machine integration service: each call tells the
// machine one thing only the program knows. On a DOS without the service the
// calls find no answer and do nothing.
#include <cstdint>
#include <string>

namespace kestrum::rtl {

// What became of an infected file, and the alarms, as the service numbers them.
enum class Fate : uint8_t { kReported = 0, kRenamed = 1, kSkipped = 2, kNotRestored = 3 };
enum class Alarm : uint8_t { kPiggyback = 1, kVirusActive = 2, kMemoryWarningDeclined = 3 };
enum class Quit : uint8_t { kEsc = 1, kDisposal = 2 };

bool IntegrationPresent();
void NoteFindingFound(const std::string& dosPath);
void NoteFindingFate(Fate fate, const std::string& newDosPath = {});
void NoteMessageShown(uint8_t row, const std::string& text);
void NoteFolderLeftOut(const std::string& dosPath);
void NoteWalkBegins(const std::string& target);
void NotePassEnded(uint32_t filesProcessed, uint32_t infections);
void NoteAlarm(Alarm alarm);
void NoteRunEnds(uint32_t filesProcessed, uint32_t infections);
// The user quit the walk before it was done.
void NoteWalkQuit(Quit how);

}  // namespace kestrum::rtl
