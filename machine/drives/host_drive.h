#pragma once
// A host directory as a DOS drive: 8.3 names and stable ~N aliases, a
// deterministic search order, attributes from the permissions and the
// user.DOSATTRIB extended attribute, and a sandbox that keeps every path
// inside the directory.
#include <memory>
#include <string>

#include "machine/drives/drive.h"

namespace machine {

struct HostDriveOptions {
  bool readOnly = false;
  bool remote = false;
  bool subst = false;
};

// Throws HostError(66) when hostPath is not an existing directory.
std::unique_ptr<Drive> MakeHostDrive(const std::string& hostPath, const HostDriveOptions& options);

}  // namespace machine
