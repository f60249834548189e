// Seam: free.X, leak.X and fail.X are filled in with the DOS layer.
#include "machine/drives/drive_policy.h"

namespace machine {

std::unique_ptr<Drive> ApplyDrivePolicy(std::unique_ptr<Drive> drive, char, const Settings&) {
  return drive;
}

}  // namespace machine
