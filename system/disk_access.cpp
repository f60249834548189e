// Seam: filled in by the work that owns disk_access.h.
#include "system/disk_access.h"

namespace kestrum {

void ResetDisk([[maybe_unused]] uint8_t drive) {}
void BiosSectorIO([[maybe_unused]] char op, [[maybe_unused]] uint8_t drive,
                  [[maybe_unused]] uint8_t head, [[maybe_unused]] uint16_t cylinder,
                  [[maybe_unused]] uint8_t sector, [[maybe_unused]] uint8_t count) {}
void DirectSectorIO([[maybe_unused]] char op, [[maybe_unused]] uint8_t drive,
                    [[maybe_unused]] uint8_t head, [[maybe_unused]] uint16_t cylinder,
                    [[maybe_unused]] uint8_t sector, [[maybe_unused]] uint8_t count) {}
void SectorIO([[maybe_unused]] char op, [[maybe_unused]] uint8_t drive,
              [[maybe_unused]] uint8_t head, [[maybe_unused]] uint16_t cylinder,
              [[maybe_unused]] uint8_t sector, [[maybe_unused]] uint8_t count) {}
void ProbeHardDisk([[maybe_unused]] uint8_t drive) {}
void FindActivePartition([[maybe_unused]] uint8_t drive) {}
bool HasBootSignature() {
  return false;
}
void ResetDiskAccessState() {}

}  // namespace kestrum
