#pragma once
// What a file holds, told from its first bytes and its size: a FAT volume of
// its own (a diskette, or a partition image), a disk with a partition table,
// a blank image, or one of the archive, CD and virtual-machine disk formats
// that the machine does not open itself, named as its users know it.
#include <cstddef>
#include <cstdint>
#include <string>

namespace machine {

enum class FormatKind {
  kUnknown,
  kFatVolume,        // a boot sector with a FAT parameter block (FAT12, FAT16 or FAT32)
  kPartitionedDisk,  // a master boot record with a partition table
  kBlank,            // nothing but zeros
  kZip,
  kSevenZip,
  kRar,
  kCab,
  kLha,  // lha/lzh
  kTar,
  kGzip,
  kXz,
  kBzip2,
  kIso9660,
  kQcow2,
  kVhdDynamic,  // a dynamic or differencing VHD (a fixed one is a raw disk with a footer)
  kVhdx,
  kVmdk,  // a sparse extent or a text descriptor
  kVdi,
  kImd,       // ImageDisk
  kTeleDisk,  // TeleDisk, plain ("TD") or compressed ("td")
  kCopyQm,
  kE01,  // EnCase evidence file
};

struct DetectedFormat {
  FormatKind kind = FormatKind::kUnknown;
  // For every kind but kUnknown: a short name for a sentence ("a zip
  // archive", "a FAT32 volume", "a blank image (all zeros)").
  std::string name;
  // kFatVolume: FAT32 by its parameter block, and whether it is a diskette (a
  // diskette's size, or a volume no bigger than the largest diskette).
  bool fat32 = false;
  bool diskette = false;
  // kUnknown: the first bytes that were looked at are all zeros, but the
  // file goes on past them (DetectFileFormat reads on to tell a blank image).
  bool zeroHead = false;
  // kUnknown: the first sector starts with a jump and ends with 55h AAh, as
  // a boot sector does (the FAT driver then says what is wrong with it).
  bool bootSectorLike = false;
  // kUnknown: the first sector is all zeros (a wiped boot sector).
  bool zeroFirstSector = false;
};

// How many first bytes DetectFormat needs to tell every format apart (the
// ISO 9660 volume descriptor lies at 32 KiB).
constexpr size_t kFormatHeadBytes = 0x8800;
// The largest standard diskette: 2.88 MB.
constexpr uint64_t kLargestDisketteBytes = 2880 * 1024;

// `head` holds the first `headBytes` bytes of a file of `size` bytes (all of
// them when the file is shorter than kFormatHeadBytes).
DetectedFormat DetectFormat(const uint8_t* head, size_t headBytes, uint64_t size);

// Whether `size` is that of a standard diskette (160K to 2.88M).
bool IsDisketteSize(uint64_t size);

// "zip", "qcow2", ... for a record's field; "" for kUnknown.
const char* FormatTag(FormatKind kind);

// Whether the kind is an image of a whole disk or CD in a format the machine
// does not open (as opposed to an archive, or a FAT volume or disk).
bool IsUnopenedDiskFormat(FormatKind kind);

}  // namespace machine
