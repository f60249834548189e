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
// Refuses (64) an image file named for two drives or disks, by any path, unless
// every place it is named is read-only: each drive over it would keep its own
// FAT and directory caches and overwrite the other's writes. A diskette queue
// may hold an image twice, since one drive has only one image in at a time.
void RefuseSharedImages(const CommandLine& result);
// Refuses (64) a file the run writes (--findings, --screen and the other
// pictures of the screen) that is one of the disk images, by any path: it
// would be emptied before the scan, or overwritten at its end, ro or not.
void RefuseOutputsOverImages(const CommandLine& result);
// --start X:\DIR, upper-cased drive letter, a bare drive gets its backslash.
std::string StartDir(const std::string& value);

}  // namespace kestrum::app::cli_drives
