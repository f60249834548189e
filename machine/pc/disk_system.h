#pragma once
// The disks below DOS: image files as sector devices, the BIOS disk service
// (INT 13h), the primary AT disk controller (ports 1F0h-1F7h), the CMOS (ports
// 70h/71h), FAT drives mounted on images, and the diskette queues of A: and B:.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/pc/machine_config.h"

namespace machine {

class Machine;

// The image file behind an image drive; `partition` when the drive is a
// partition of a partitioned disk rather than the whole image.
struct ImageBacking {
  std::string image;
  bool partition = false;
  int slot = 0;  // the partition's slot (1-4 primary, 5 on logical)
  // A volume its file holds only the start of: the sectors it claims (0:
  // the whole volume is there). It is mounted write-protected.
  uint64_t claimedSectors = 0;
  // Inside a container: the members after the host file `image` down to the
  // drive's own (see container_layers.h), and each layer's format, the host
  // file's first. `container`: the drive shows an archive's members rather
  // than a disk.
  std::vector<std::string> layers{};
  std::vector<std::string> formats{};
  bool container = false;
};

class DiskSystem {
 public:
  explicit DiskSystem(Machine& machine);
  ~DiskSystem();
  DiskSystem(const DiskSystem&) = delete;
  DiskSystem& operator=(const DiskSystem&) = delete;

  // Mounts the image `path` as DOS drive `letter` (a diskette, a FAT partition
  // or a partitioned disk's first FAT partition). Throws HostError(65) when the
  // image cannot be used.
  void MountImage(const DriveSpec& spec, const std::string& path);
  // BIOS hard disks of the configuration, their FAT partitions (primary and
  // logical) as drives from C: on in the order DOS letters them: the first
  // primary one of each disk, then the logical drives of each disk, then the
  // other primary ones (letters the drive list names are skipped). A FAT
  // partition that cannot be mounted keeps its letter as a drive that is not
  // ready; it and every partition of another type are told as not scanned.
  void AttachHardDisks(const MachineConfig& config);
  // The diskettes of a queue after the first (the first is already mounted).
  void QueueDiskettes(const DriveSpec& spec);
  // The operator takes the diskette out of drive A or B and puts in the next
  // one of its queue; after the last the drive is empty (drive not ready).
  // Returns false when the drive is now empty.
  bool NextDiskette(char letter);
  // 'A' or 'B': the diskette drive that the last BIOS disk reset (INT 13h
  // AH=00h) named; 0 before any.
  char LastResetDiskette() const;
  // Drive A or B holds a queue with a diskette after the one in it now.
  bool FurtherDiskette(char letter) const;
  // At the end of a run: every diskette of a queue that never came into its
  // drive is told as not scanned.
  void TellDiskettesLeft();
  // The image or folder in diskette drive A or B now; empty when the drive
  // is empty or not a diskette drive.
  std::string InDrive(char letter) const;
  // The image behind drive `letter`; none for a host folder or an empty drive.
  std::optional<ImageBacking> ImageOf(char letter) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace machine
