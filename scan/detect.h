#pragma once
// The virus test of one open file and, in remove mode, the prompt and the
// disposal of what it finds.
#include <cstdint>
#include <string>

#include "ui/menu.h"

namespace kestrum {

inline bool AskEach = true;
inline MenuRecord DisposalMenu;

void DetectVirus();
// The answers of the disposal prompt, in the order of its menu.
enum class Disposal : uint8_t { kProceed = 1, kSkip = 2, kAll = 3, kQuit = 4 };

Disposal AskDisposal();
void ShowInfectedLine(const std::string& name, const std::string& phrase, const std::string& virus);
void RenameInfected();

void ResetVirusState();

}  // namespace kestrum
