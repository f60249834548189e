#pragma once
// A FAT12, FAT16 or FAT32 volume on a sector device as a DOS drive.
#include <memory>
#include <string>

#include "machine/disk/sector_device.h"
#include "machine/dos/drive.h"
#include "machine/drives/fat/fat_context.h"

namespace machine {

struct FatDriveOptions {
  bool remote = false;
  bool subst = false;
  fat::StampClock clock;  // time stamps of what the drive writes; empty: a fixed date
};

// Null when the device holds no usable FAT volume; `why` says what is wrong.
std::unique_ptr<Drive> MakeFatDrive(std::shared_ptr<SectorDevice> device,
                                    const FatDriveOptions& options, std::string& why);

}  // namespace machine
