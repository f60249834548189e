#pragma once
// The run time's one way into the machine: the platform the machine that runs
// the program fills (DOS, the kit, interrupts, ports, memory, the program's
// path and parameters).
#include "machine/platform/platform.h"

namespace kestrum::rtl {

// Throws machine::HostError when no machine runs.
const machine::Platform& ThePlatform();

}  // namespace kestrum::rtl
