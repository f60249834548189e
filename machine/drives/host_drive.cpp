// Seam: host directories as drives are filled in by the host-directory drive.
#include "machine/drives/host_drive.h"

#include "machine/core/host_error.h"

namespace machine {

std::unique_ptr<Drive> MakeHostDrive(const std::string& hostPath, const HostDriveOptions&) {
  throw HostError(host_status::kSoftware, "host directory drives are not built yet: " + hostPath);
}

}  // namespace machine
