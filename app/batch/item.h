#pragma once
// One item of a collection: what the user named (or what a folder of images
// held), what kind of thing it is, and how a child run scans it.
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
  int fatPartitions = 0;  // kDisk: its FAT partitions, primary and logical
  std::string why;        // kNotImage, kUnusable: what it is instead
};

}  // namespace kestrum::batch
