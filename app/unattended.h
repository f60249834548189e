#pragma once
// The answers of --unattended: every question the program asks gets its
// harmless choice, so that a run needs no one at the keyboard.
#include <vector>

#include "machine/pc/machine_config.h"

namespace kestrum::app {

// removeAll: All at the disposal menu in place of Skip.
std::vector<machine::AnswerSpec> UnattendedAnswers(bool removeAll);

}  // namespace kestrum::app
