#pragma once
// One item of a collection: what the user named (or what a folder of images
// held), what kind of thing it is, and how a child run scans it.
#include <cstdint>
#include <string>
#include <vector>

namespace kestrum::batch {

enum class ItemKind {
  kFolder,     // a host folder, scanned as drive C:
  kDiskette,   // a diskette image, drive A:
  kPartition,  // a FAT partition image, drive C:
  kDisk,       // a partitioned hard-disk image, hard disk 0
  kContainer,  // an archive or CD image, drive C:, without the disk images among its members
  kNotImage,   // a regular file whose size and boot sector make no image
  kUnusable,   // no such path, or neither a folder nor a regular file
};

struct Item {
  std::string given;     // the path as the user gave it, or as found below a folder
  std::string absolute;  // the same path made absolute, for the child
  ItemKind kind = ItemKind::kNotImage;
  int fatPartitions = 0;   // kDisk: its FAT partitions, primary and logical
  std::string why;         // kNotImage, kUnusable: what it is instead
  uint64_t size = 0;       // a file: its size
  int unopenedImages = 0;  // kFolder: the disk images below it, which its run reads as plain files
  // kFolder: the containers (archives, compressed files, CD images) below
  // it, which its run reads as plain files too.
  int unopenedContainers = 0;
  // Inside a container (or the container itself): the outermost host file,
  // whose size and SHA-256 the item's record carries, and each layer's format.
  std::string outer{};
  std::vector<std::string> formats{};
  // A disk image that is a member of an archive `outer`: its place in the
  // archive's listing and its name there, and the archive's format as a
  // run names it; -1 for any other item.
  long member = -1;
  std::string memberName{};
  std::string memberFormat{};
};

// A file below an `--images` folder that is no image the machine mounts.
struct PassedOver {
  std::string path;    // as found below the folder
  std::string why;     // what it is instead
  std::string format;  // the format's tag ("zip", "blank"), "" when it has none
  uint64_t size = 0;
  // A format that may hold DOS files (an archive, a disk image the machine
  // does not open or cannot use): its files were not scanned.
  bool notScanned = false;
};

}  // namespace kestrum::batch
