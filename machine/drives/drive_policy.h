#pragma once
// Settings that change how a drive behaves, whatever kind it is: `free.X`
// (a byte budget that files' growth takes from), `leak.X` (every open lowers
// the reported free space) and `fail.X` (every create fails with a critical
// error). Wraps a drive; a drive without such settings is returned as it is.
#include <cstdint>
#include <memory>
#include <optional>

#include "machine/dos/drive.h"

namespace machine {

// What the settings ask of one drive.
struct DrivePolicySettings {
  std::optional<int64_t> freeBytes;  // free.X: empty for none
  uint32_t leakBytes = 0;            // leak.X
  uint16_t failCode = 0;             // fail.X: 0 none, else 154..158 or 162
};

std::unique_ptr<Drive> ApplyDrivePolicy(std::unique_ptr<Drive> drive,
                                        const DrivePolicySettings& settings);

}  // namespace machine
