// Seam: the settings parser comes with the launcher.
#include "machine/core/settings.h"

#include "machine/core/host_error.h"

namespace machine {

void ApplySetting(Settings&, const std::string& key, const std::string&) {
  throw HostError(host_status::kUsage, "unknown machine setting: " + key);
}

void LoadSettingsFile(Settings&, const std::string& path) {
  throw HostError(host_status::kUsage, "cannot read machine settings: " + path);
}

}  // namespace machine
