#pragma once
// The signature of "Big Morlap" and, in remove mode, the prompt and disposal.
#include <cstdint>
#include <string>

#include "ui/menu.h"

namespace kestrum {

inline bool AskEach = true;
inline MenuRecord DisposalMenu;

void DetectVirus();
bool MatchSignatureAt(int32_t offset, uint16_t word1, uint16_t word2, const std::string& name);
uint8_t AskDisposal();
void ShowInfectedLine(const std::string& name, const std::string& phrase, const std::string& virus);
void RenameInfected();

void ResetVirusState();

}  // namespace kestrum
