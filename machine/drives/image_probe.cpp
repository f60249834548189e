#include "machine/drives/image_probe.h"

#include <exception>
#include <memory>

#include "machine/disk/diskette_archive.h"
#include "machine/disk/file_format.h"
#include "machine/disk/image_device.h"
#include "machine/disk/partition.h"
#include "machine/disk/short_image_device.h"
#include "machine/disk/virtual_disk.h"
#include "machine/drives/fat/fat_drive.h"

namespace machine {

namespace {

// As a run mounts it: a volume that claims more sectors than the file holds
// (an image cut short) is mounted over what is there.
bool Mounts(std::shared_ptr<SectorDevice> device, std::string& why) {
  uint8_t boot[SectorDevice::kSectorBytes];
  if (device->SectorCount() > 0 && device->Read(0, 1, boot) == SectorStatus::kOk) {
    const uint64_t claimed = ClaimedVolumeSectors(boot);
    if (claimed > device->SectorCount()) {
      device = std::make_shared<ShortImageDevice>(std::move(device), claimed);
    }
  }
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

// A virtual machine's disk: a hard disk through its adapter, or a volume.
ImageProbe ProbeVirtualDisk(const std::string& path, ImageProbe& out) {
  try {
    auto whole = std::make_shared<ImageDevice>(OpenImageFile(path, true));
    std::string why;
    if (Mounts(whole, why)) {
      out.kind = IsDisketteArchive(out.format.kind) ? ProbeKind::kDiskette : ProbeKind::kPartition;
      return out;
    }
    uint8_t mbr[SectorDevice::kSectorBytes] = {};
    const bool table =
        whole->Read(0, 1, mbr) == SectorStatus::kOk && mbr[510] == 0x55 && mbr[511] == 0xAA;
    if (!table) {
      out.why = NotOpenedReason(out.format);
    } else if (DiskGivesDrives(*whole, mbr, out)) {
      out.kind = ProbeKind::kDisk;
    }
  } catch (const std::exception& e) {
    out.kind = ProbeKind::kUnreadable;
    out.why = e.what();
  }
  return out;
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
  if (IsVirtualDiskFormat(out.format.kind) || IsDisketteArchive(out.format.kind)) {
    return ProbeVirtualDisk(path, out);
  }
  if (std::string named = NotOpenedReason(out.format); !named.empty()) {
    out.why = std::move(named);
    return out;
  }
  const FormatKind kind = out.format.kind;
  const bool disketteSize = IsDisketteSize(out.size);
  if (kind == FormatKind::kUnknown && !disketteSize && !out.format.bootSectorLike) {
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
    // The driver's reason where the first sector is a boot sector of sorts;
    // numbers read from anything else would tell the user nothing.
    if (kind == FormatKind::kFatVolume) {
      out.why = out.format.name + " that the FAT driver cannot use: " + why;
    } else if (out.format.bootSectorLike) {
      out.why = "a boot sector that the FAT driver cannot use: " + why;
    } else {
      out.why = "the size of a diskette, but its first sector is no boot sector";
    }
  } catch (const std::exception& e) {
    out.kind = ProbeKind::kUnreadable;
    out.why = std::string("cannot be read: ") + e.what();
  }
  return out;
}

}  // namespace machine
