#pragma once
// Help for the common slips on the command line: a host option placed among
// the program's parameters, and a host path given where DOS expects a target.
#include <string>
#include <vector>

namespace kestrum::app::cli_hints {

// One warning line naming the host options among the program's parameters
// (they go to the program as they are); empty when there are none.
std::string MisplacedOptions(const std::vector<std::string>& program);

// When no program parameter is a DOS target (X:...) but one is an existing
// host path (/tmp/mydos, ./games, ~/dos), throws HostError(64) with the
// command that scans it (kestrum batch for several). `args` is the whole
// command line, for that command.
void RefuseHostPaths(const std::vector<std::string>& args, const std::vector<std::string>& program);

// The text as one shell word: as it is when it is plain, else single-quoted.
std::string ShellWord(const std::string& text);

}  // namespace kestrum::app::cli_hints
