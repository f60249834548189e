#pragma once
// What went wrong under a drive, told to the host as it happens, where DOS
// only sees an error code (or a short count) and the program goes on: damage
// met inside a disk image (a folder whose cluster chain cannot be followed, a
// file whose chain is broken, a sector the image does not deliver), and on
// every drive a write that a full disk cut short or that failed. The run
// record names the host file, or the image and the path inside it.
#include <memory>
#include <string>

#include "machine/dos/drive.h"
#include "machine/integration/guest_reports.h"

namespace machine {

// Wraps `drive`: `image` is the disk image behind it, empty for a host
// folder. With no `reports` the drive is returned as it is.
std::unique_ptr<Drive> TellingDriveProblems(std::unique_ptr<Drive> drive, const std::string& image,
                                            GuestReports* reports);

}  // namespace machine
