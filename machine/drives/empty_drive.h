#pragma once
// A diskette drive with no diskette in it: every access is "drive not ready".
#include <memory>

#include "machine/dos/drive.h"

namespace machine {

std::unique_ptr<Drive> MakeEmptyDisketteDrive();

}  // namespace machine
