#pragma once
// Settings that change how a drive behaves, whatever kind it is: `free.X`
// (a byte budget that files' growth takes from), `leak.X` (every open lowers
// the reported free space) and `fail.X` (every create fails with a critical
// error). Wraps a drive; a drive without such settings is returned as it is.
#include <memory>

#include "machine/dos/drive.h"
#include "machine/pc/settings.h"

namespace machine {

std::unique_ptr<Drive> ApplyDrivePolicy(std::unique_ptr<Drive> drive, char letter,
                                        const Settings& settings);

}  // namespace machine
