#pragma once
// The host command line: host options, then the program's own parameters.
namespace machine {
class Machine;
}

namespace kestrum::app {

// Loads the program onto `pc`, the current machine: the machine fills in the
// program's initial data. The program then starts with RunKestrum().
void LoadKestrum(machine::Machine& pc);

// Parses the command line, builds the machine, runs the program and returns
// the process's exit status.
int RunLauncher(int argc, char** argv);

}  // namespace kestrum::app
