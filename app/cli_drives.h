#pragma once
// The host options that name drives and the start directory: their values
// checked and turned into the machine's configuration.
#include <string>

#include "app/cli.h"

namespace kestrum::app::cli_drives {

// A wrong host option: status 64 with the message.
[[noreturn]] void Usage(const std::string& message);

// --drive X=PATH[,FLAG]...; given again for A or B it queues a diskette.
void AddDrive(CommandLine& result, const std::string& value);
// --hdd N=IMAGE.
void AddHdd(CommandLine& result, const std::string& value);
// --program-drive X=DIR.
void SetProgramDrive(CommandLine& result, const std::string& value);
// --start X:\DIR, upper-cased drive letter, a bare drive gets its backslash.
std::string StartDir(const std::string& value);

}  // namespace kestrum::app::cli_drives
