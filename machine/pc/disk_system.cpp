/*
 * Turns the configured diskette, image and hard disk settings into DOS drives, and lets the BIOS
 * disk interrupt, the IDE ports and the CMOS registers see the same disks. A path is first tried
 * as a container; if it is none, it is opened as a plain image. Both ways meet in one routine that
 * tries the file as a FAT volume and then looks for a partition in it. The state sits in one Impl
 * object, which the installed callbacks consult at the time of each call, so disks attached or
 * changed after construction are found. Whatever is left unmounted goes to the reports receiver
 * when there is one.
 */
#include "machine/pc/disk_system.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>

#include "machine/core/host_error.h"
#include "machine/disk/bios_disk.h"
#include "machine/disk/cmos.h"
#include "machine/disk/diskette.h"
#include "machine/disk/diskette_archive.h"
#include "machine/disk/file_format.h"
#include "machine/disk/geometry.h"
#include "machine/disk/ide_controller.h"
#include "machine/disk/image_device.h"
#include "machine/disk/partition.h"
#include "machine/disk/short_image_device.h"
#include "machine/disk/virtual_disk.h"
#include "machine/drives/archive/archive_drive.h"
#include "machine/drives/empty_drive.h"
#include "machine/drives/fat/fat_drive.h"
#include "machine/drives/host/host_drive.h"
#include "machine/integration/guest_reports.h"
#include "machine/pc/container_layers.h"
#include "machine/pc/host_path.h"
#include "machine/pc/layer_path.h"
#include "machine/pc/machine.h"

namespace machine {

namespace {

// Callers use the answer to choose between opening an image and treating the path as a host
// directory. A `host//layer` string names no file on the host, so the first test fails for it and
// the layers decide. The error_code overload keeps a missing path from throwing.
bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) return true;
  // A `//` string: a host file and layers inside it.
  const std::optional<LayerPath> layered = SplitLayerPath(path);
  return layered && !layered->layers.empty();
}

// One attached disk as the INT 13h and IDE callbacks see it: the whole image, with a geometry
// worked out from its first sector. Its partitions are mounted through slices of their own over
// the same file.
struct HardDisk {
  std::shared_ptr<ImageDevice> device;
  Geometry geometry;
};

// A diskette drive A or B: its queue of diskettes and what is in it now.
struct DisketteDrive {
  std::vector<std::string> queue;
  // Index into the queue of the diskette now in the drive. It equals queue.size() once the queue
  // has run out, so check it against the size before indexing.
  size_t position = 0;
  DriveSpec spec;
  std::shared_ptr<SectorDevice> device;  // null: ask the DOS drive
  // Belongs to `device` and has no meaning while that is null: resetting the device leaves the old
  // value here.
  Geometry geometry;
};

}  // namespace

// The interrupt, IDE and BIOS callbacks keep a raw pointer to this object. It is held by
// unique_ptr, so its address stays the same, and it must exist for as long as those callbacks can
// run.
struct DiskSystem::Impl {
  explicit Impl(Machine& m);

  FatDriveOptions DriveOptions(const DriveSpec& spec) const;
  // The FAT volume of an image: the image itself, or its first FAT partition
  // in DOS's order. `tell`: the other partitions are told as not scanned.
  // MakeFatDrive on `device`; when the volume's boot sector claims more
  // sectors than the image holds, on a write-protected stand-in that has the
  // missing ones as sectors not found, and `claimedShort` gets the claim.
  std::unique_ptr<Drive> MakeVolume(const std::shared_ptr<ImageDevice>& device,
                                    const DriveSpec& spec, std::string& why,
                                    uint64_t& claimedShort);
  void TellTruncated(char letter, const std::string& image, int slot, uint64_t present,
                     uint64_t claimed);
  std::unique_ptr<Drive> OpenImageVolume(const DriveSpec& spec, const std::string& path,
                                         std::shared_ptr<ImageDevice>& whole,
                                         ImageBacking* backing = nullptr, bool tell = false);
  // `slot`: the partition of that slot (a `//pN` layer); 0: as above.
  std::unique_ptr<Drive> OpenVolume(const DriveSpec& spec, std::shared_ptr<ImageFile> file,
                                    const std::string& path, std::shared_ptr<ImageDevice>& whole,
                                    ImageBacking* backing, bool tell, int slot = 0);
  // The drive of `path` when it is a container or a `//` string into one
  // (its backing in `backing`); null for an image the usual way.
  std::unique_ptr<Drive> OpenContainer(const DriveSpec& spec, const std::string& path,
                                       ImageBacking& backing,
                                       std::shared_ptr<ImageDevice>* whole = nullptr);
  static DiskLayout ReadLayout(ImageDevice& disk, const uint8_t* mbr);
  void TellNotScanned(const std::string& image, int slot, int type, const std::string& reason,
                      const char* what = "partition");
  // Every partition of another type than FAT, and where the chain of
  // extended boot records broke off.
  void TellLayoutProblems(const std::string& image, const DiskLayout& layout);
  // A disk inside a container is mounted one partition at a time: the
  // others, and what its partition table does not lead to, are told as not
  // scanned, each with the `//pN` string that mounts it.
  void TellContainerDiskRest(char letter, const ImageBacking& backing, ImageDevice& disk);
  void TellOthersUnmounted(char letter, const std::string& image, const DiskLayout& layout,
                           int mounted);
  // Mounts partition `p` of hard disk `disk` at `letter`; a partition that
  // cannot be mounted is a drive that is not ready there.
  void MountPartition(const HddSpec& hdd, const std::shared_ptr<ImageFile>& file,
                      const DiskPartition& p, char letter);
  bool ResolveBios(uint8_t drive, BiosUnit& out);
  void MountDiskette(char letter, const std::string& path);

  Machine& machine;
  std::array<std::optional<HardDisk>, 2> hardDisks;
  std::array<DisketteDrive, 2> diskettes;
  std::unique_ptr<BiosDisk> bios;
  std::unique_ptr<IdeController> ide;
  std::unique_ptr<Cmos> cmos;
  char lastReset = 0;  // the diskette drive the last INT 13h reset named
  // An entry is filled when an image is mounted. For A and B it is cleared again when the diskette
  // is changed or a host folder goes in, so an empty entry means there is no image behind the
  // letter.
  std::array<std::optional<ImageBacking>, 26> images;  // by drive letter
  // Serves as the pattern that MountPartition copies for each partition of the disk, adding the
  // slot and the claimed size to the copy.
  std::array<ImageBacking, 2> diskBackings;            // by hard disk: its file and layers
};

// The queues have to be filled here, because the DiskSystem constructor counts the non-empty ones
// for the BIOS and the CMOS. The mask 0xDF clears the bit that tells lower case from upper: 'a'
// (61h) becomes 'A' (41h).
DiskSystem::Impl::Impl(Machine& m) : machine(m) {
  for (const DriveSpec& spec : m.config().drives) {
    const char letter = static_cast<char>(spec.letter & 0xDF);
    if (letter == 'A' || letter == 'B') {
      DisketteDrive& d = diskettes[static_cast<size_t>(letter - 'A')];
      d.spec = spec;
      d.queue = spec.paths;
    }
  }
}

FatDriveOptions DiskSystem::Impl::DriveOptions(const DriveSpec& spec) const {
  FatDriveOptions options;
  options.remote = spec.remote;
  options.subst = spec.subst;
  Machine* m = &machine;
  // Reads the machine's clock anew at each call, so the time stamps follow the emulated time. It
  // holds a pointer to the machine, which must therefore outlive a drive made with these options.
  options.clock = [m](uint16_t& time, uint16_t& date) {
    const CalendarDate d = m->clock().Date();
    const TimeOfDay t = m->clock().Time();
    // The packed DOS form: seven bits of years since 1980, four of month, five of day; then five
    // bits of hours, six of minutes and five of two-second steps. 15 March 2024 gives (44 << 9) |
    // (3 << 5) | 15 = 586Fh, and 13:45:30 gives (13 << 11) | (45 << 5) | 15 = 6DAFh. An odd second
    // is rounded down.
    date = static_cast<uint16_t>(((d.year - 1980) << 9) | (d.month << 5) | d.day);
    time = static_cast<uint16_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
  };
  return options;
}

// A null result means just one thing, that `path` is no container and has no layers, and the
// caller then goes on to OpenImageVolume. A container that cannot be opened throws instead, so it
// is not mistaken for a plain image.
std::unique_ptr<Drive> DiskSystem::Impl::OpenContainer(const DriveSpec& spec,
                                                       const std::string& path,
                                                       ImageBacking& backing,
                                                       std::shared_ptr<ImageDevice>* whole) {
  std::optional<ContainerLayers> opened =
      OpenContainerLayers(path, machine.settings().unpack, spec.noImages);
  if (!opened) return nullptr;
  backing.image = opened->layers.front();
  // The host file is kept apart from the members: "a.zip//disk.img" gives the image "a.zip" and
  // the one layer "disk.img". A partition layer after the disk is not among them; it arrives as
  // `slot`.
  backing.layers.assign(opened->layers.begin() + 1, opened->layers.end());
  backing.formats = opened->formats;
  if (GuestReports* reports = machine.config().reports) {
    const std::string host = AbsoluteHostPath(backing.image);
    // A problem of the outermost container itself has an empty layerPath, and the host path then
    // stands alone without a trailing `//`. The values 0 and -1 fill the slot and type, as no
    // partition is concerned.
    for (const ContainerLayers::Problem& p : opened->problems) {
      const bool member = p.member;
      reports->NotScanned(NotScannedReport{member ? "member" : "container", host, 0, -1, p.error,
                                           p.layerPath.empty() ? host : host + "//" + p.layerPath});
    }
  }
  // An archive has no sectors, so this returns without touching `whole`. MountDiskette sees the
  // null there and keeps no BIOS device for it.
  if (opened->tree) {
    backing.container = true;
    ArchiveDriveOptions options;
    options.remote = spec.remote || opened->cdImage;
    options.subst = spec.subst;
    return MakeArchiveDrive(opened->tree, options);
  }
  // In this case the layers carry no opened image, only the fact that the host file is the disk.
  // It is opened here so that the drive's read-only setting applies.
  if (opened->hostImage) opened->image = OpenImageFile(backing.image, spec.readOnly);
  std::shared_ptr<ImageDevice> device;
  // `tell` is false because the rest of a disk in a container is reported below, with `//pN`
  // strings. That happens only if the partition was picked by default: with slot 0 the user named
  // none, while a named one leaves the others unreported.
  auto drive = OpenVolume(spec, opened->image, path, device, &backing, false, opened->slot);
  if (drive && device && backing.partition && opened->slot == 0) {
    TellContainerDiskRest(spec.letter, backing, *device);
  }
  if (whole) *whole = device;
  return drive;
}

// Fills in the format tag for virtual disks and diskette archives only; a raw image leaves
// `formats` empty. With a null `backing`, as when a queue is merely checked, nothing is recorded.
std::unique_ptr<Drive> DiskSystem::Impl::OpenImageVolume(const DriveSpec& spec,
                                                         const std::string& path,
                                                         std::shared_ptr<ImageDevice>& whole,
                                                         ImageBacking* backing, bool tell) {
  // A virtual machine's disk is a container: read-only, its format told.
  if (const FormatKind kind = DetectFileFormat(path).format.kind;
      backing && (IsVirtualDiskFormat(kind) || IsDisketteArchive(kind))) {
    backing->formats = {FormatTag(kind)};
  }
  return OpenVolume(spec, OpenImageFile(path, spec.readOnly), path, whole, backing, tell);
}

// Either returns a drive or throws; it never returns null. `whole` gets the entire image even when
// the drive is a partition of it, since the BIOS counts sectors from the start of the disk. A
// non-zero `slot` skips the attempt on the whole file, so that a named partition cannot be
// answered by a volume starting at sector 0.
std::unique_ptr<Drive> DiskSystem::Impl::OpenVolume(const DriveSpec& spec,
                                                    std::shared_ptr<ImageFile> file,
                                                    const std::string& path,
                                                    std::shared_ptr<ImageDevice>& whole,
                                                    ImageBacking* backing, bool tell, int slot) {
  whole = std::make_shared<ImageDevice>(file);
  std::string why;
  uint64_t claimed = 0;
  if (slot == 0) {
    if (auto drive = MakeVolume(whole, spec, why, claimed)) {
      if (backing) backing->claimedSectors = claimed;
      if (claimed && tell) TellTruncated(spec.letter, path, 0, whole->SectorCount(), claimed);
      return drive;
    }
  }
  // Not a volume by itself: perhaps a partitioned disk. Its first partition
  // in DOS's order is the drive; the others are told as not scanned.
  uint8_t mbr[SectorDevice::kSectorBytes];
  if (whole->SectorCount() > 0 && whole->Read(0, 1, mbr) == SectorStatus::kOk) {
    const DiskLayout layout = ReadLayout(*whole, mbr);
    // The same order that AttachHardDisks uses for letters, here within one disk. With slot 1 as
    // the first primary, 5 and 6 logical and 3 another primary, the order is 1, 5, 6, 3, and slot
    // 1 becomes the drive.
    const LetterGroups groups = DosLetterGroups(layout);
    std::vector<DiskPartition> order = groups.firstPrimary;
    order.insert(order.end(), groups.logical.begin(), groups.logical.end());
    order.insert(order.end(), groups.otherPrimary.begin(), groups.otherPrimary.end());
    if (slot != 0) {
      // The partition a `//pN` layer names, and no other.
      std::erase_if(order, [slot](const DiskPartition& p) { return p.slot != slot; });
      if (order.empty()) {
        throw HostError(host_status::kDataError,
                        "drive " + std::string(1, spec.letter) + ": the disk " + path +
                            " has no FAT partition p" + std::to_string(slot));
      }
    }
    if (!order.empty()) {
      // Only the front of the list is tried. If its volume is unusable, the later partitions are
      // not taken in its place; the reason goes into the error below instead of the one found for
      // the whole file.
      const DiskPartition& p = order.front();
      auto slice = std::make_shared<ImageDevice>(file, p.firstSector, p.sectorCount);
      std::string partWhy;
      if (auto drive = MakeVolume(slice, spec, partWhy, claimed)) {
        if (backing) {
          backing->partition = true;
          backing->slot = p.slot;
          backing->claimedSectors = claimed;
        }
        if (tell) {
          TellOthersUnmounted(spec.letter, path, layout, p.slot);
          if (claimed) TellTruncated(spec.letter, path, p.slot, slice->SectorCount(), claimed);
        }
        return drive;
      }
      why = "its first FAT partition (slot " + std::to_string(p.slot) + ") has " + partWhy;
    }
  }
  // A file of a format that is no disk image is named as what it is, rather
  // than by the numbers its first sector makes as a boot sector.
  const DetectedFormat format = DetectFileFormat(path).format;
  const std::string named = NotOpenedReason(format);
  std::string what = " is " + named;
  // Without a name for the format there are three messages. The detailed `why` is given only if
  // the file was recognised as something or its first sector resembles a boot sector; a first
  // sector of zeros and one of unknown content each get a message of their own.
  if (named.empty()) {
    what = format.kind != FormatKind::kUnknown || format.bootSectorLike
               ? " is not a usable FAT12/FAT16/FAT32 disk: " + why
           : format.zeroFirstSector
               ? " is not a usable disk: its first sector, where the boot sector or partition "
                 "table belongs, is all zeros"
               : " is not a disk image: its first sector is neither a boot sector nor a "
                 "partition table";
  }
  throw HostError(host_status::kDataError,
                  "drive " + std::string(1, spec.letter) + ": the image " + path + what);
}

// Null means no usable FAT volume, with the reason in `why`; the callers decide whether that is an
// error. `claimedShort` is cleared first and set only when a drive was made from a short image, so
// non-zero also means "mounted cut short".
std::unique_ptr<Drive> DiskSystem::Impl::MakeVolume(const std::shared_ptr<ImageDevice>& device,
                                                    const DriveSpec& spec, std::string& why,
                                                    uint64_t& claimedShort) {
  claimedShort = 0;
  uint8_t boot[SectorDevice::kSectorBytes];
  if (device->SectorCount() > 0 && device->Read(0, 1, boot) == SectorStatus::kOk) {
    // A boot sector of zeros is none at all: say so, not what its numbers
    // would make of it.
    if (std::all_of(std::begin(boot), std::end(boot), [](uint8_t b) { return b == 0; })) {
      why = "its boot sector is blank (all zeros)";
      return nullptr;
    }
    const uint64_t claimed = ClaimedVolumeSectors(boot);
    if (claimed > device->SectorCount()) {
      auto drive = MakeFatDrive(std::make_shared<ShortImageDevice>(device, claimed),
                                DriveOptions(spec), why);
      if (drive) claimedShort = claimed;
      return drive;
    }
  }
  return MakeFatDrive(device, DriveOptions(spec), why);
}

// Tells it twice on purpose: as a record in the list of things not scanned, and as a notice for
// the user. Slot 0 stands for the whole image and changes the wording of both.
void DiskSystem::Impl::TellTruncated(char letter, const std::string& image, int slot,
                                     uint64_t present, uint64_t claimed) {
  const std::string counts = std::to_string(present) + " of " + std::to_string(claimed);
  TellNotScanned(image, slot, -1, "truncated, " + counts + " sectors present",
                 slot ? "partition" : "image");
  if (GuestReports* reports = machine.config().reports) {
    reports->Notice(std::string("drive ") + letter + ": " +
                    (slot ? "partition " + std::to_string(slot) + " of " : std::string()) + image +
                    " is truncated (" + counts +
                    " sectors present): mounted write-protected, the files past its end are not "
                    "scanned");
  }
}

// `mbr` must already hold sector 0 of `disk`, and `disk` must be the whole image: the callback
// reads by absolute sector number, which a partition slice would shift. A sector that cannot be
// read is passed on as false.
DiskLayout DiskSystem::Impl::ReadLayout(ImageDevice& disk, const uint8_t* mbr) {
  return ReadDiskLayout(mbr, disk.SectorCount(), [&disk](uint64_t lba, uint8_t* out) {
    return disk.Read(lba, 1, out) == SectorStatus::kOk;
  });
}

// Does nothing without a reports receiver, so callers need not check for one. A `type` of -1 is
// passed when the thing reported has no partition type.
void DiskSystem::Impl::TellNotScanned(const std::string& image, int slot, int type,
                                      const std::string& reason, const char* what) {
  if (GuestReports* reports = machine.config().reports) {
    reports->NotScanned(NotScannedReport{what, AbsoluteHostPath(image), slot, type, reason});
  }
}

// FAT partitions are skipped here because their fate is not known yet: the caller mounts them or
// reports them with a reason of its own.
void DiskSystem::Impl::TellLayoutProblems(const std::string& image, const DiskLayout& layout) {
  for (const std::string& problem : layout.problems) {
    TellNotScanned(image, 0, -1, problem, "logical drives");
  }
  for (const DiskPartition& p : layout.partitions) {
    if (IsFatPartitionType(p.type)) continue;
    TellNotScanned(image, p.slot, p.type,
                   "type " + PartitionTypeText(p.type) + " is not a DOS FAT partition");
  }
}

// `backing.slot` must already name the mounted partition, so this runs after OpenVolume. It reads
// the partition table again from the whole disk; if that fails, it tells nothing.
void DiskSystem::Impl::TellContainerDiskRest(char letter, const ImageBacking& backing,
                                             ImageDevice& disk) {
  GuestReports* reports = machine.config().reports;
  uint8_t mbr[SectorDevice::kSectorBytes];
  if (!reports || disk.Read(0, 1, mbr) != SectorStatus::kOk) return;
  const DiskLayout layout = ReadLayout(disk, mbr);
  const std::string host = AbsoluteHostPath(backing.image);
  std::vector<std::string> layers{host};
  layers.insert(layers.end(), backing.layers.begin(), backing.layers.end());
  const std::string inside = JoinLayers(layers);
  const std::string drives = machine.config().names.drives;
  for (const std::string& problem : layout.problems) {
    reports->NotScanned(NotScannedReport{"logical drives", host, 0, -1, problem, inside});
  }
  std::string others;
  for (const DiskPartition& p : layout.partitions) {
    if (p.slot == backing.slot) continue;
    const std::string at = inside + "//p" + std::to_string(p.slot);
    const bool fat = IsFatPartitionType(p.type);
    reports->NotScanned(
        NotScannedReport{"partition", host, p.slot, p.type,
                         fat ? "a disk inside a container is mounted one partition at a time; " +
                                   drives + " X=" + at + " mounts this one"
                             : "type " + PartitionTypeText(p.type) + " is not a DOS FAT partition",
                         at});
    // Only FAT partitions enter the notice, because it ends by saying how to mount them. The
    // others have had their record just above, and if no FAT partition is left over there is no
    // notice.
    if (fat) others += (others.empty() ? "" : ", ") + std::to_string(p.slot);
  }
  if (others.empty()) return;
  reports->Notice(std::string("drive ") + letter + ": is partition " +
                  std::to_string(backing.slot) + " of " + inside + "; " +
                  (others.find(',') == std::string::npos
                       ? "partition " + others + " of the disk is"
                       : "partitions " + others + " of the disk are") +
                  " not scanned (" + drives + " X=" + inside + "//pN mounts partition N)");
}

void DiskSystem::Impl::TellOthersUnmounted(char letter, const std::string& image,
                                           const DiskLayout& layout, int mounted) {
  // This already records the partitions that are not FAT, so the loop below records only the FAT
  // ones and none appears twice. The notice is different: `others` collects both kinds.
  TellLayoutProblems(image, layout);
  const MachineConfig& config = machine.config();
  std::string others;
  for (const DiskPartition& p : layout.partitions) {
    if (p.slot == mounted) continue;
    if (IsFatPartitionType(p.type)) {
      TellNotScanned(image, p.slot, p.type,
                     config.names.drives + " mounts one partition of a disk; " + config.names.hdds +
                         " mounts them all");
    }
    others += (others.empty() ? "" : ", ") + std::to_string(p.slot);
  }
  if (others.empty() && layout.problems.empty()) return;
  if (GuestReports* reports = config.reports) {
    std::string line = std::string("drive ") + letter + ": is partition " +
                       std::to_string(mounted) + " of " + image + "; ";
    // With an empty list the line is reached only because the chain of logical drives had
    // problems, and the notice then speaks of the unread rest of the table.
    line += others.empty() ? "the rest of its partition table is not read"
            : others.find(',') == std::string::npos
                ? "partition " + others + " of the disk is not scanned"
                : "partitions " + others + " of the disk are not scanned";
    line += " (" + config.names.hdds + " 0=" + image + ",ro mounts every partition)";
    reports->Notice(line);
  }
}

// `letter` must be 'A' or 'B' in upper case, as it is used as an index unchecked. The records of
// the previous diskette are dropped before the new one is opened, so they do not linger if opening
// throws.
void DiskSystem::Impl::MountDiskette(char letter, const std::string& path) {
  DisketteDrive& d = diskettes[static_cast<size_t>(letter - 'A')];
  DriveSpec spec = d.spec;
  spec.letter = letter;
  d.device.reset();
  images[static_cast<size_t>(letter - 'A')].reset();
  if (IsRegularFile(path)) {
    std::shared_ptr<ImageDevice> whole;
    ImageBacking backing{path};
    auto drive = OpenContainer(spec, path, backing, &whole);
    if (!drive) drive = OpenImageVolume(spec, path, whole, &backing, true);
    images[static_cast<size_t>(letter - 'A')] = backing;
    if (whole) {
      // Zeroed first because the result of the read is not checked: after a failed read the
      // geometry is worked out from zeros and the sector count, not from leftover stack bytes.
      uint8_t boot[SectorDevice::kSectorBytes] = {};
      whole->Read(0, 1, boot);
      // A diskette cut short is as write-protected for the BIOS as for DOS.
      d.device = backing.claimedSectors
                     ? std::static_pointer_cast<SectorDevice>(
                           std::make_shared<ShortImageDevice>(whole, backing.claimedSectors))
                     : std::static_pointer_cast<SectorDevice>(whole);
      d.geometry = DisketteGeometry(boot, d.device->SectorCount());
    }
    machine.MountDrive(letter, std::move(drive), backing.image);
  } else {
    machine.MountFolder(letter, path, {spec.readOnly, spec.remote, spec.subst});
  }
}

// Maps a BIOS drive number to a device: 80h and 81h are hard disks 0 and 1, while 0 and 1 are A
// and B. False is returned for a hard disk that is not attached and for numbers 2 to 7Fh; A and B
// always get an answer, if need be an empty drive. The pointer handed out is borrowed and may
// dangle once the diskette is changed, so it should be resolved afresh for each request.
bool DiskSystem::Impl::ResolveBios(uint8_t drive, BiosUnit& out) {
  if (drive >= 0x80) {
    const size_t index = drive - 0x80u;
    if (index >= hardDisks.size() || !hardDisks[index]) return false;
    out.device = hardDisks[index]->device.get();
    out.geometry = hardDisks[index]->geometry;
    return true;
  }
  if (drive > 1) return false;
  DisketteDrive& d = diskettes[drive];
  const char letter = static_cast<char>('A' + drive);
  Drive* dosDrive = machine.dos().DriveAt(letter);
  if (!d.device && dosDrive) {
    // Sectors of the DOS drive's own are not stored in `d.device`, so the drive is asked again
    // next time. The geometry is left zero while it has no medium.
    if (SectorDevice* own = dosDrive->Sectors()) {
      out.device = own;
      out.geometry = own->IsPresent() ? DisketteGeometry(nullptr, own->SectorCount()) : Geometry{};
      return true;
    }
    // A host directory in the drive: a stand-in diskette, protected exactly
    // when the directory cannot be written.
    bool writeProtected = dosDrive->IsWriteProtected() || d.spec.readOnly;
    // The host is asked about write access only while the queue still names the directory; past
    // its end the drive's own flag and the setting decide alone.
    if (d.position < d.queue.size()) {
      writeProtected = writeProtected || ::access(d.queue[d.position].c_str(), W_OK) != 0;
    }
    d.device = std::make_shared<HostDiskette>(writeProtected);
    d.geometry = Geometry{80, 2, 18};
  }
  if (!d.device) {
    // No drive at all: the BIOS still has the drive, without a medium.
    static EmptyDiskette empty;
    out.device = &empty;
    out.geometry = Geometry{};
    return true;
  }
  out.device = d.device.get();
  out.geometry = d.geometry;
  return true;
}

// Runs before any hard disk is attached: the number of disks comes from the configuration, and the
// callbacks look the disks up in `impl` later. Until then the IDE callback answers false for both
// units.
DiskSystem::DiskSystem(Machine& machine) : impl_(std::make_unique<Impl>(machine)) {
  Impl* impl = impl_.get();
  uint8_t diskettes = 0;
  for (const DisketteDrive& d : impl->diskettes) {
    if (!d.queue.empty()) ++diskettes;
  }
  const uint8_t hardDisks = static_cast<uint8_t>(machine.config().hdds.size());
  impl->bios = std::make_unique<BiosDisk>(
      [impl](uint8_t drive, BiosUnit& out) { return impl->ResolveBios(drive, out); },
      machine.memory(), machine.settings().vsafe == VsafeMode::kInt13,
      std::max<uint8_t>(diskettes, 1), hardDisks);
  machine.interrupts().Install(0x13, [impl](Registers& r) {
    // AH = 0 is the reset call and DL the drive. The letter is noted before the request is
    // handled, and resets of hard disks leave it as it was.
    if (r.ah() == 0x00 && r.dl() < 2) impl->lastReset = static_cast<char>('A' + r.dl());
    impl->bios->Handle(r);
  });
  impl->ide =
      std::make_unique<IdeController>([impl](int unit, SectorDevice*& device, Geometry& geometry) {
        const auto& disk = impl->hardDisks[static_cast<size_t>(unit & 1)];
        if (!disk) return false;
        device = disk->device.get();
        geometry = disk->geometry;
        return true;
      });
  impl->ide->Install(machine.ports());
  // Register 12h comes from the setting, else from the hard disks attached.
  bool first = false, second = false;
  // Goes by index and not by count: a configuration with disk 1 alone sets only `second`.
  for (const HddSpec& h : machine.config().hdds) {
    first = first || h.index == 0;
    second = second || h.index == 1;
  }
  const uint8_t diskTypes =
      machine.settings().cmosDiskTypes.value_or(Cmos::DiskTypesFor(first, second));
  // The high half of the byte describes A and the low half B: queues for both give 44h, one for A
  // alone gives 40h.
  const uint8_t disketteTypes = static_cast<uint8_t>((impl->diskettes[0].queue.empty() ? 0 : 0x40) |
                                                     (impl->diskettes[1].queue.empty() ? 0 : 0x04));
  Machine* m = &machine;
  impl->cmos = std::make_unique<Cmos>(diskTypes, disketteTypes, [m](CalendarDate& d, TimeOfDay& t) {
    d = m->clock().Date();
    t = m->clock().Time();
  });
  impl->cmos->Install(machine.ports());
}

// Defined here and not in the header because unique_ptr needs the complete Impl to delete it.
DiskSystem::~DiskSystem() = default;

// For A and B the queue is filled only if it is still empty, so one set up earlier survives, as
// does the position in it. Other letters have no queue and no BIOS unit, so their whole device is
// not kept.
void DiskSystem::MountImage(const DriveSpec& spec, const std::string& path) {
  const char letter = static_cast<char>(spec.letter & 0xDF);
  if (letter == 'A' || letter == 'B') {
    DisketteDrive& d = impl_->diskettes[static_cast<size_t>(letter - 'A')];
    d.spec = spec;
    if (d.queue.empty()) d.queue = spec.paths.empty() ? std::vector<std::string>{path} : spec.paths;
    impl_->MountDiskette(letter, path);
    return;
  }
  DriveSpec named = spec;
  named.letter = letter;
  std::shared_ptr<ImageDevice> whole;
  ImageBacking backing{path};
  auto drive = impl_->OpenContainer(named, path, backing);
  if (!drive) drive = impl_->OpenImageVolume(named, path, whole, &backing, true);
  // Clearing the case bit of something that is no letter can give a value outside A to Z, which
  // must not index the array.
  if (letter >= 'A' && letter <= 'Z') impl_->images[static_cast<size_t>(letter - 'A')] = backing;
  impl_->machine.MountDrive(letter, std::move(drive), backing.image);
}

// `letter` must be an upper-case letter, since it indexes `images` unchecked. `diskBackings` for
// the disk has to be filled in already, as AttachHardDisks does in its first pass.
void DiskSystem::Impl::MountPartition(const HddSpec& hdd, const std::shared_ptr<ImageFile>& file,
                                      const DiskPartition& p, char letter) {
  DriveSpec spec;
  spec.letter = letter;
  spec.readOnly = hdd.readOnly;
  std::string why;
  auto slice = std::make_shared<ImageDevice>(file, p.firstSector, p.sectorCount);
  uint64_t claimed = 0;
  auto drive = MakeVolume(slice, spec, why, claimed);
  if (!drive) {
    // DOS gives a partition of a FAT type its letter whatever its boot
    // sector holds, so the letters after it stay as DOS gives them.
    TellNotScanned(hdd.image, p.slot, p.type, "not a usable FAT volume: " + why);
    machine.dos().Mount(letter, MakeEmptyDisketteDrive());
    return;
  }
  // A copy, so that the slot and claimed size of one partition do not carry over to the next one
  // of the same disk.
  ImageBacking backing = diskBackings[static_cast<size_t>(hdd.index)];
  backing.slot = p.slot;
  backing.claimedSectors = claimed;
  if (backing.formats.empty()) {
    if (const FormatKind kind = DetectFileFormat(hdd.image).format.kind;
        IsVirtualDiskFormat(kind)) {
      backing.formats = {FormatTag(kind)};  // a container: read-only, its format told
    }
  }
  images[static_cast<size_t>(letter - 'A')] = backing;
  if (claimed) TellTruncated(letter, hdd.image, p.slot, slice->SectorCount(), claimed);
  machine.MountDrive(letter, std::move(drive), hdd.image);
}

// Works in two passes. The first opens and checks each disk and reads its partitions; the second
// hands out letters. They cannot be merged, because the order of letters runs across the disks:
// the second disk's first primary comes before the first disk's logical drives. An error in the
// first pass is thrown before any partition is mounted.
void DiskSystem::AttachHardDisks(const MachineConfig& config) {
  auto namedByDrive = [&config](char letter) {
    for (const DriveSpec& spec : config.drives) {
      if ((spec.letter & 0xDF) == letter) return true;
    }
    return false;
  };
  struct Attached {
    // Points into `config.hdds`, which is enough because the list does not outlive this call.
    const HddSpec* hdd;
    std::shared_ptr<ImageFile> file;
    LetterGroups groups;
  };
  std::vector<Attached> attached;
  for (const HddSpec& hdd : config.hdds) {
    // Must come before the index is used: `diskBackings` and `hardDisks` have two elements each.
    if (hdd.index < 0 || hdd.index > 1) {
      throw HostError(host_status::kUsage,
                      config.names.hdds + " takes disk 0 or 1, not " + std::to_string(hdd.index));
    }
    const std::string name = "hard disk " + std::to_string(hdd.index) + " (" + hdd.image + ")";
    std::shared_ptr<ImageFile> file;
    ImageBacking& inside = impl_->diskBackings[static_cast<size_t>(hdd.index)];
    inside = ImageBacking{hdd.image, true, 0, 0};
    // A `//` string: the disk image inside a container.
    if (std::optional<ContainerLayers> opened =
            SplitLayerPath(hdd.image) && !SplitLayerPath(hdd.image)->layers.empty()
                ? OpenContainerLayers(hdd.image, impl_->machine.settings().unpack)
                : std::nullopt) {
      if (opened->tree) {
        throw HostError(host_status::kDataError,
                        name + " is an archive, not a disk: give a disk image inside it");
      }
      inside.image = opened->layers.front();
      inside.layers.assign(opened->layers.begin() + 1, opened->layers.end());
      inside.formats = opened->formats;
      file = opened->hostImage ? OpenImageFile(inside.image, hdd.readOnly) : opened->image;
    } else {
      file = OpenImageFile(hdd.image, hdd.readOnly);
    }
    auto device = std::make_shared<ImageDevice>(file);
    uint8_t mbr[SectorDevice::kSectorBytes] = {};
    if (device->SectorCount() == 0 || device->Read(0, 1, mbr) != SectorStatus::kOk) {
      const std::string named = NotOpenedReason(DetectFileFormat(hdd.image).format);
      throw HostError(
          host_status::kDataError,
          name + (named.empty() ? ": the image holds no master boot record" : " is " + named));
    }
    impl_->hardDisks[static_cast<size_t>(hdd.index)] =
        HardDisk{device, HardDiskGeometry(mbr, device->SectorCount())};
    const DiskLayout layout = Impl::ReadLayout(*device, mbr);
    const LetterGroups groups = DosLetterGroups(layout);
    const bool anyFat =
        !groups.firstPrimary.empty() || !groups.logical.empty() || !groups.otherPrimary.empty();
    // A disk that gives no drive would leave C: to something else; only a
    // C: the user named explicitly may stand in for it.
    if (!anyFat && !namedByDrive('C')) {
      if (const std::string named = NotOpenedReason(DetectFileFormat(hdd.image).format);
          !named.empty()) {
        throw HostError(host_status::kDataError, name + " is " + named);
      }
      const bool signature = mbr[510] == 0x55 && mbr[511] == 0xAA;
      throw HostError(host_status::kDataError,
                      name + " is not a usable disk: " +
                          (signature ? "no partition of a DOS FAT type"
                                     : "its master boot record does not end in 55h AAh") +
                          " (give " + config.names.drives + " C= too to use it without a drive)");
    }
    impl_->TellLayoutProblems(hdd.image, layout);
    attached.push_back(Attached{&hdd, file, groups});
  }
  // DOS's order: the first primary partition of each disk, then the logical
  // drives disk by disk, then the other primary partitions disk by disk.
  std::sort(attached.begin(), attached.end(),
            [](const Attached& a, const Attached& b) { return a.hdd->index < b.hdd->index; });
  char nextLetter = 'C';
  // One pass over the disks for one group; `nextLetter` carries on from pass to pass. If disk 0
  // has primaries 1 and 2 and logical 5, and disk 1 has primary 1 and logical 5, then C: and D:
  // are the two first primaries, E: and F: the logical drives and G: slot 2 of disk 0. If the user
  // has named D:, it is skipped and disk 1's primary gets E:.
  auto mountAll = [&](std::vector<DiskPartition> LetterGroups::*group) {
    for (const Attached& disk : attached) {
      for (const DiskPartition& p : disk.groups.*group) {
        while (nextLetter <= 'Z' &&
               (namedByDrive(nextLetter) || impl_->machine.dos().DriveAt(nextLetter))) {
          ++nextLetter;
        }
        if (nextLetter > 'Z') {
          // Goes on instead of stopping, so that each partition left without a letter is reported.
          impl_->TellNotScanned(disk.hdd->image, p.slot, p.type, "no drive letter is left for it");
          continue;
        }
        impl_->MountPartition(*disk.hdd, disk.file, p, nextLetter);
        ++nextLetter;
      }
    }
  };
  mountAll(&LetterGroups::firstPrimary);
  mountAll(&LetterGroups::logical);
  mountAll(&LetterGroups::otherPrimary);
}

void DiskSystem::QueueDiskettes(const DriveSpec& spec) {
  const char letter = static_cast<char>(spec.letter & 0xDF);
  if (letter != 'A' && letter != 'B') {
    throw HostError(host_status::kUsage,
                    "only drives A and B take a queue of diskettes, not " + std::string(1, letter));
  }
  DisketteDrive& d = impl_->diskettes[static_cast<size_t>(letter - 'A')];
  d.spec = spec;
  d.queue = spec.paths;
  // Every queued diskette is checked now, so that a bad one is reported at
  // start and not in the middle of a scan.
  for (size_t i = 1; i < d.queue.size(); ++i) {
    const std::string& path = d.queue[i];
    if (IsRegularFile(path)) {
      std::shared_ptr<ImageDevice> whole;
      if (!OpenContainerLayers(path, impl_->machine.settings().unpack)) {
        impl_->OpenImageVolume(spec, path, whole);
      }
    } else {
      std::error_code ec;
      if (!std::filesystem::is_directory(path, ec)) {
        throw HostError(host_status::kNoInput, "drive " + std::string(1, letter) +
                                                   ": no such directory or image: " + path);
      }
    }
  }
}

// Zero until an INT 13h reset has named diskette drive 0 or 1.
char DiskSystem::LastResetDiskette() const {
  return impl_->lastReset;
}

// True means the next diskette of the queue has been mounted. At the end of the queue the drive is
// left empty and the position is set back to the queue's size, so further calls do not move it on.
// Opening the next diskette can throw.
bool DiskSystem::NextDiskette(char letter) {
  letter = static_cast<char>(letter & 0xDF);
  if (letter != 'A' && letter != 'B') return false;
  DisketteDrive& d = impl_->diskettes[static_cast<size_t>(letter - 'A')];
  ++d.position;
  d.device.reset();
  if (d.position < d.queue.size()) {
    impl_->MountDiskette(letter, d.queue[d.position]);
    return true;
  }
  d.position = d.queue.size();
  impl_->images[static_cast<size_t>(letter - 'A')].reset();
  impl_->machine.dos().Mount(letter, MakeEmptyDisketteDrive());
  return false;
}

bool DiskSystem::FurtherDiskette(char letter) const {
  letter = static_cast<char>(letter & 0xDF);
  if (letter != 'A' && letter != 'B') return false;
  const DisketteDrive& d = impl_->diskettes[static_cast<size_t>(letter - 'A')];
  // In a queue of three this is true at positions 0 and 1 and false at 2. Nothing is moved or
  // mounted.
  return d.position + 1 < d.queue.size();
}

void DiskSystem::TellDiskettesLeft() {
  for (size_t i = 0; i < impl_->diskettes.size(); ++i) {
    const DisketteDrive& d = impl_->diskettes[i];
    const std::string reason = std::string("never put in drive ") + static_cast<char>('A' + i) +
                               ": (the run ended before it)";
    // The diskette now in the drive counts as used, so the list starts after it. When the queue
    // has run out there is nothing to tell.
    for (size_t next = d.position + 1; next < d.queue.size(); ++next) {
      impl_->TellNotScanned(d.queue[next], 0, -1, reason, "diskette");
    }
  }
}

// Gives the path as queued, with any `//` layers, or an empty string for letters other than A and
// B and for a drive whose queue is used up.
std::string DiskSystem::InDrive(char letter) const {
  letter = static_cast<char>(letter & 0xDF);
  if (letter != 'A' && letter != 'B') return {};
  const DisketteDrive& d = impl_->diskettes[static_cast<size_t>(letter - 'A')];
  return d.position < d.queue.size() ? d.queue[d.position] : std::string();
}

// Returns a copy, so the caller's value does not change when the diskette does. It is empty for
// folders, empty drives and anything that is not a letter.
std::optional<ImageBacking> DiskSystem::ImageOf(char letter) const {
  letter = static_cast<char>(letter & 0xDF);
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  return impl_->images[static_cast<size_t>(letter - 'A')];
}

}  // namespace machine
