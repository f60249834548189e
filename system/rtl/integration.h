#pragma once
// The program's side of the machine integration service: each call tells the
// machine one thing only the program knows. On a DOS without the service the
// calls find no answer and do nothing.
#include <cstdint>
#include <string>

#include "machine/integration/integration_calls.h"

namespace kestrum::rtl {

using machine::integration::Alarm;
using machine::integration::Fate;

bool IntegrationPresent();
void NoteFindingFound(const std::string& dosPath);
void NoteFindingFate(Fate fate, const std::string& newDosPath = {});
void NoteMessageShown(uint8_t row, const std::string& text);
void NoteFolderLeftOut(const std::string& dosPath);
void NoteWalkBegins(const std::string& target);
void NotePassEnded(uint32_t filesProcessed, uint32_t infections);
void NoteAlarm(Alarm alarm);
void NoteRunEnds(uint32_t filesProcessed, uint32_t infections);

}  // namespace kestrum::rtl
