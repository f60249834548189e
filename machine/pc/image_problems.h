#pragma once
// Damage met inside a disk image, told to the host as it is met: a folder
// whose cluster chain cannot be followed, a file whose chain is broken, a
// sector the image file does not deliver. DOS only sees an error code and the
// walk goes on; the run record names the image and the path inside it.
#include <memory>
#include <string>

#include "machine/dos/drive.h"
#include "machine/integration/guest_reports.h"

namespace machine {

// Wraps the FAT drive of `image`; with no `reports` the drive is returned as it is.
std::unique_ptr<Drive> TellingImageProblems(std::unique_ptr<Drive> drive, const std::string& image,
                                            GuestReports* reports);

}  // namespace machine
