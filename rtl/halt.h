#pragma once
// Ending the program: the exit code, the chain of exit procedures, and the
// stop with a code that may come from any depth of the program.
#include <cstdint>

namespace kestrum::rtl {

using ExitProcedure = void (*)();

// The exit procedure in force. A unit that needs clean-up saves the value it
// finds, installs its own, and puts the saved one back when it has run.
inline ExitProcedure ExitProc = nullptr;
// The exit code handed to DOS when the program ends (its low byte).
inline uint16_t ExitLevel = 0;

// Thrown by Halt and caught by RunProgram; never caught anywhere else.
struct HaltRequest {};

// Stop with code n: sets ExitLevel and unwinds to RunProgram, which runs the
// exit procedures newest first.
[[noreturn]] void Halt(uint16_t code);

// Runs the program's units and body; at the normal end or a Halt, runs the
// exit chain (a Halt inside an exit procedure sets the code and the chain goes
// on). Returns ExitLevel's low byte. The process does not end here.
int RunProgram(void (*body)());

}  // namespace kestrum::rtl
