// Seam: images, the BIOS disk service and the controller come with the disk work.
#include "machine/disk/disk_system.h"

#include "machine/core/host_error.h"
#include "machine/core/machine.h"

namespace machine {

struct DiskSystem::Impl {};

DiskSystem::DiskSystem(Machine&) : impl_(std::make_unique<Impl>()) {}
DiskSystem::~DiskSystem() = default;

void DiskSystem::MountImage(const DriveSpec&, const std::string& path) {
  throw HostError(host_status::kDataError, "disk images are not supported yet: " + path);
}
void DiskSystem::AttachHardDisks(const MachineConfig& config) {
  if (!config.hdds.empty()) {
    throw HostError(host_status::kDataError, "hard-disk images are not supported yet");
  }
}
void DiskSystem::QueueDiskettes(const DriveSpec&) {}
bool DiskSystem::NextDiskette(char) { return false; }

}  // namespace machine
