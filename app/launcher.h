#pragma once
// The host command line: host options, then the program's own parameters.
namespace kestrum::app {

// Parses the command line, builds the machine, runs the program and returns
// the process's exit status.
int RunLauncher(int argc, char** argv);

}  // namespace kestrum::app
