// libFuzzer target: mounts arbitrary bytes as a FAT image and walks it the
// way a scan does — every directory listed, every file opened and read, the
// free space asked — then writes a little. Nothing may crash, hang or leak.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "machine/disk/sector_device.h"
#include "machine/drives/fat/fat_drive.h"

namespace {

// The input's bytes at the start of a device of at least 40 MB, the rest
// zeros until written: a FAT32 volume (65,525 clusters and more) fits in an
// input of a few hundred KB.
class MemoryDevice : public machine::SectorDevice {
 public:
  static constexpr uint64_t kLeastSectors = 40 * 2048;
  MemoryDevice(const uint8_t* data, size_t size)
      : bytes_(data, data + size - size % kSectorBytes) {}
  uint64_t SectorCount() const override {
    return std::max<uint64_t>(bytes_.size() / kSectorBytes, kLeastSectors);
  }
  bool IsWriteProtected() const override { return false; }
  machine::SectorStatus Read(uint64_t first, uint32_t count, uint8_t* out) override {
    if (count > SectorCount() || first > SectorCount() - count) {
      return machine::SectorStatus::kOutOfRange;
    }
    for (uint64_t s = first; s < first + count; ++s, out += kSectorBytes) {
      if (s < bytes_.size() / kSectorBytes) {
        std::memcpy(out, bytes_.data() + s * kSectorBytes, kSectorBytes);
      } else if (auto it = beyond_.find(s); it != beyond_.end()) {
        std::memcpy(out, it->second.data(), kSectorBytes);
      } else {
        std::memset(out, 0, kSectorBytes);
      }
    }
    return machine::SectorStatus::kOk;
  }
  machine::SectorStatus Write(uint64_t first, uint32_t count, const uint8_t* in) override {
    if (count > SectorCount() || first > SectorCount() - count) {
      return machine::SectorStatus::kOutOfRange;
    }
    for (uint64_t s = first; s < first + count; ++s, in += kSectorBytes) {
      if (s < bytes_.size() / kSectorBytes) {
        std::memcpy(bytes_.data() + s * kSectorBytes, in, kSectorBytes);
      } else {
        std::memcpy(beyond_[s].data(), in, kSectorBytes);
      }
    }
    return machine::SectorStatus::kOk;
  }

 private:
  std::vector<uint8_t> bytes_;
  std::map<uint64_t, std::array<uint8_t, kSectorBytes>> beyond_;
};

// `budget` is shared by the whole walk and `depth` counts one branch, so directories that point
// back at each other still come to an end.
void Walk(machine::Drive& drive, const std::string& dir, int depth, int& budget) {
  std::shared_ptr<const machine::DirListing> listing;
  if (depth > 8 || --budget < 0 || drive.List(dir, listing) != 0) return;
  const std::string prefix = dir == "\\" ? "\\" : dir + "\\";
  for (const machine::DirEntry& e : listing->entries) {
    // "." and ".." would lead the walk back to where it has been.
    if (e.name == "." || e.name == ".." || (e.attr & machine::attr::kVolume)) continue;
    const std::string path = prefix + e.name;
    if (e.attr & machine::attr::kDirectory) {
      Walk(drive, path, depth + 1, budget);
      continue;
    }
    std::unique_ptr<machine::OpenFile> file;
    if (drive.Open(path, machine::open_mode::kRead, file) != 0) continue;
    uint8_t buffer[4096];
    uint32_t got = 0;
    uint64_t total = 0;
    // Stops after 4 MiB, the largest input accepted, even if the image keeps supplying data.
    while (file->Read(buffer, sizeof buffer, got) == 0 && got > 0 && total < (1u << 22)) {
      total += got;
    }
    file->Close();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 512 || size > (4u << 20)) return 0;
  auto device = std::make_shared<MemoryDevice>(data, size);
  std::string why;
  auto drive = machine::MakeFatDrive(device, {}, why);
  // Refusing the image is a proper outcome, not a finding.
  if (!drive) return 0;
  int budget = 256;
  Walk(*drive, "\\", 0, budget);
  machine::DiskSpace space;
  drive->FreeSpace(space);
  // Changes on whatever survived the walk.
  std::unique_ptr<machine::OpenFile> file;
  if (drive->Create("\\FUZZ.TXT", 0, file) == 0) {
    uint32_t done = 0;
    file->Write(data, static_cast<uint32_t>(size < 3000 ? size : 3000), done);
    file->Close();
  }
  // Results are ignored, as any step may fail on a damaged image. The order gives each step its
  // object: the folder before the move into it, the file removed before its folder.
  drive->MakeDirectory("\\FUZZDIR");
  drive->Rename("\\FUZZ.TXT", "\\FUZZDIR\\MOVED.TXT");
  drive->Remove("\\FUZZDIR\\MOVED.TXT");
  drive->RemoveDirectory("\\FUZZDIR");
  return 0;
}
