#include "machine/drives/image_probe.h"

#include <exception>
#include <memory>

#include "machine/disk/file_format.h"
#include "machine/disk/image_device.h"
#include "machine/disk/partition.h"
#include "machine/drives/fat/fat_drive.h"

namespace machine {

namespace {

std::string Hex2(uint8_t v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string{kDigits[v >> 4], kDigits[v & 0x0F]} + "h";
}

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

// A disk as `--hdd` takes it: every FAT partition of its table mounts.
bool DiskMounts(const std::shared_ptr<ImageFile>& file, const uint8_t* mbr, ImageProbe& out) {
  std::string others;
  int fat = 0;
  for (const PartitionEntry& p : ReadPartitionTable(mbr)) {
    if (!IsFatPartitionType(p.type)) {
      others += (others.empty() ? "" : ", ") + Hex2(p.type);
      continue;
    }
    std::string why;
    if (!Mounts(std::make_shared<ImageDevice>(file, p.firstSector, p.sectorCount), why)) {
      out.why = "a partitioned disk whose partition " + std::to_string(p.slot + 1) +
                " is not a usable FAT volume: " + why;
      return false;
    }
    ++fat;
  }
  if (fat == 0) {
    out.why = "a partitioned disk with no FAT12/FAT16 partition (types " + others + ")";
    return false;
  }
  out.fatPartitions = fat;
  return true;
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
      if (whole->Read(0, 1, mbr) == SectorStatus::kOk && DiskMounts(file, mbr, out)) {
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
