#include "machine/drives/image_probe.h"

#include <exception>
#include <memory>

#include "machine/disk/file_format.h"
#include "machine/disk/image_device.h"
#include "machine/disk/partition.h"
#include "machine/drives/fat/fat_drive.h"

namespace machine {

namespace {

// A first sector that starts with a jump and ends with 55h AAh, as a boot
// sector does: the FAT driver then says what is wrong with it.
bool BootSectorLike(const std::string& path) {
  uint8_t s[SectorDevice::kSectorBytes] = {};
  try {
    ImageFile file(path, true);
    if (file.SizeBytes() < sizeof s || !file.ReadAt(0, s, sizeof s)) return false;
  } catch (const std::exception&) {
    return false;
  }
  return (s[0] == 0xE9 || s[0] == 0xEB) && s[510] == 0x55 && s[511] == 0xAA;
}

bool Mounts(std::shared_ptr<SectorDevice> device, std::string& why) {
  return MakeFatDrive(std::move(device), FatDriveOptions{}, why) != nullptr;
}

// A disk as `--hdd` takes it: a drive for each partition of a FAT type that
// DOS letters, primary or logical (one whose volume cannot be used is then a
// drive that is not ready, and its run says so).
bool DiskGivesDrives(ImageDevice& disk, const uint8_t* mbr, ImageProbe& out) {
  const DiskLayout layout =
      ReadDiskLayout(mbr, disk.SectorCount(), [&disk](uint64_t lba, uint8_t* sector) {
        return disk.Read(lba, 1, sector) == SectorStatus::kOk;
      });
  const LetterGroups groups = DosLetterGroups(layout);
  out.fatPartitions = static_cast<int>(groups.firstPrimary.size() + groups.logical.size() +
                                       groups.otherPrimary.size());
  if (out.fatPartitions > 0) return true;
  std::string types;
  for (const DiskPartition& p : layout.partitions) {
    types += (types.empty() ? "" : ", ") + PartitionTypeText(p.type);
  }
  out.why = "a partitioned disk with no DOS FAT partition" +
            (types.empty() ? std::string() : " (types " + types + ")");
  return false;
}

}  // namespace

ImageProbe ProbeImageFile(const std::string& path) {
  ImageProbe out;
  const FileFormat read = DetectFileFormat(path);
  out.format = read.format;
  out.size = read.size;
  if (!read.error.empty()) {
    out.kind = ProbeKind::kUnreadable;
    out.why = "cannot be read: " + read.error;
    return out;
  }
  if (std::string named = NotOpenedReason(out.format); !named.empty()) {
    out.why = std::move(named);
    return out;
  }
  const FormatKind kind = out.format.kind;
  const bool disketteSize = IsDisketteSize(out.size);
  if (kind == FormatKind::kUnknown && !disketteSize && !BootSectorLike(path)) {
    out.why = out.size < SectorDevice::kSectorBytes
                  ? "not a disk image (shorter than one sector)"
                  : "not a disk image (neither its size nor its first sector is one)";
    return out;
  }
  try {
    auto file = std::make_shared<ImageFile>(path, true);
    auto whole = std::make_shared<ImageDevice>(file);
    std::string why;
    if (kind != FormatKind::kPartitionedDisk && Mounts(whole, why)) {
      const bool diskette = kind == FormatKind::kFatVolume
                                ? out.format.diskette
                                : disketteSize || out.size <= kLargestDisketteBytes;
      out.kind = diskette ? ProbeKind::kDiskette : ProbeKind::kPartition;
      return out;
    }
    if (kind == FormatKind::kPartitionedDisk) {
      uint8_t mbr[SectorDevice::kSectorBytes] = {};
      if (whole->Read(0, 1, mbr) == SectorStatus::kOk && DiskGivesDrives(*whole, mbr, out)) {
        out.kind = ProbeKind::kDisk;
      }
      return out;
    }
    out.why = kind == FormatKind::kFatVolume ? out.format.name + " that the FAT driver cannot use: "
              : disketteSize                 ? "the size of a diskette, but no usable boot sector: "
                                             : "a boot sector that the FAT driver cannot use: ";
    out.why += why;
  } catch (const std::exception& e) {
    out.kind = ProbeKind::kUnreadable;
    out.why = std::string("cannot be read: ") + e.what();
  }
  return out;
}

}  // namespace machine
