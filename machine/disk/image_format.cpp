/*
 * Tells what kind of file lies behind a buffer of leading bytes, and builds the name and tag that
 * describe it. DetectFormat wraps the buffer in a Head, which checks bounds, and runs the tests in
 * a fixed order: signatures, FAT boot sector, CD descriptor, partition table, then all zeros. The
 * first match decides, so the order is part of the result: several of these marks can occur in one
 * file. When nothing matches, the kind stays kUnknown and the flags in DetectedFormat carry the
 * hints that are left. Nothing here reads the file itself; the caller supplies the head and the
 * full size.
 */
#include "machine/disk/image_format.h"

#include <algorithm>
#include <cstring>

#include "machine/core/little_endian.h"
#include "machine/disk/geometry.h"
#include "machine/disk/partition.h"
#include "machine/disk/sector_device.h"

namespace machine {

namespace {

// Reads the big-endian fields of the qcow and VHD headers. Each byte is widened to uint32_t first,
// because a byte of 80h or more shifted left by 24 would not fit a signed int.
uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
// Zero needs its own test, as 0 & (0 - 1) is 0 too. For 12 the mask gives 12 & 11 = 8, so it is
// refused; for 8 it gives 8 & 7 = 0.
bool PowerOfTwo(uint32_t v) {
  return v != 0 && (v & (v - 1)) == 0;
}

// Whether `bytes` lie at `at` within the head.
class Head {
 public:
  // Keeps the pointer without copying, so the buffer must outlive the Head.
  Head(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // Testing `at` first keeps the subtraction from wrapping. With 260 bytes, Has(257, 5) compares 5
  // with 3 and fails, so the tar test reads nothing past the end.
  bool Has(size_t at, size_t count) const { return at <= size_ && count <= size_ - at; }
  bool At(size_t at, const void* bytes, size_t count) const {
    return Has(at, count) && std::memcmp(data_ + at, bytes, count) == 0;
  }
  // For string literals: N counts the closing NUL, which the file does not have, so "PK\x03\x04"
  // (N = 5) compares 4 bytes. The uint8_t tables go through the overload above with their sizeof,
  // which leaves no byte out.
  template <size_t N>
  bool At(size_t at, const char (&text)[N]) const {
    return At(at, text, N - 1);
  }
  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
};

// The flags keep their defaults, so this suits the kinds that need no more than a name.
DetectedFormat Named(FormatKind kind, std::string name) {
  DetectedFormat out;
  out.kind = kind;
  out.name = std::move(name);
  return out;
}

// The formats that say what they are in their first bytes.
bool ByMagic(const Head& h, DetectedFormat& out) {
  static const uint8_t kSevenZip[] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
  static const uint8_t kXz[] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
  static const uint8_t kGzip[] = {0x1F, 0x8B, 0x08};
  static const uint8_t kCab[] = {'M', 'S', 'C', 'F', 0, 0, 0, 0};
  static const uint8_t kBzipBlock[] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x59};
  static const uint8_t kBzipEnd[] = {0x17, 0x72, 0x45, 0x38, 0x50, 0x90};
  static const uint8_t kQcow[] = {'Q', 'F', 'I', 0xFB};
  static const uint8_t kVdiSignature[] = {0x7F, 0x10, 0xDA, 0xBE};
  static const uint8_t kCopyQm[] = {'C', 'Q', 0x14};
  static const uint8_t kE01[] = {'E', 'V', 'F', 0x09, 0x0D, 0x0A, 0xFF, 0x00};
  static const uint8_t kEx01[] = {'E', 'V', 'F', '2', 0x0D, 0x0A, 0x81, 0x00};
  const uint8_t* d = h.Data();

  // Any of three signatures will do, because an archive without entries starts with its end record
  // and not with a file header.
  if (h.At(0, "PK\x03\x04") || h.At(0, "PK\x05\x06") || h.At(0, "PK\x07\x08")) {
    out = Named(FormatKind::kZip, "a zip archive");
  } else if (h.At(0, kSevenZip, sizeof kSevenZip)) {
    out = Named(FormatKind::kSevenZip, "a 7z archive");
  } else if (h.At(0, "Rar!\x1A\x07")) {
    out = Named(FormatKind::kRar, "a rar archive");
  } else if (h.At(0, kCab, sizeof kCab)) {
    out = Named(FormatKind::kCab, "a cab archive");
  } else if (h.Has(2, 5) && d[2] == '-' && d[3] == 'l' && (d[4] == 'h' || d[4] == 'z') &&
             d[6] == '-') {
    // The method id stands at offset 2, as in "-lh5-" or "-lz4-". Its fourth character, d[5], is
    // left open, and Has(2, 5) covers the reads up to d[6].
    out = Named(FormatKind::kLha, "an lha archive");
  } else if (h.At(0, kXz, sizeof kXz)) {
    out = Named(FormatKind::kXz, "an xz-compressed file");
  } else if (h.At(0, kGzip, sizeof kGzip)) {
    out = Named(FormatKind::kGzip, "a gzip-compressed file");
  } else if (h.At(0, "BZh") && h.Has(3, 7) && d[3] >= '1' && d[3] <= '9' &&
             (h.At(4, kBzipBlock, sizeof kBzipBlock) || h.At(4, kBzipEnd, sizeof kBzipEnd))) {
    // "BZh" and a digit could also begin a text, so six more bytes must match. The end marker
    // counts as well as the block marker, since a compressed empty file has no block.
    out = Named(FormatKind::kBzip2, "a bzip2-compressed file");
  } else if (h.At(0, kQcow, sizeof kQcow)) {
    // Both versions share one kind, and the version changes only the name. A file cut off before
    // byte 8 is called qcow2.
    const bool first = h.Has(4, 4) && Be32(d + 4) == 1;
    out = Named(FormatKind::kQcow2, first ? "a qcow (version 1) disk image" : "a qcow2 disk image");
  } else if (h.At(0, "vhdxfile")) {
    out = Named(FormatKind::kVhdx, "a VHDX disk image");
  } else if ((h.At(0, "conectix") && h.Has(60, 4) && (Be32(d + 60) == 3 || Be32(d + 60) == 4)) ||
             h.At(512, "cxsparse")) {
    // The type is read again because a match on "cxsparse" at 512 got here without testing it. In
    // that case any type other than 4 is called dynamic.
    const bool differencing = h.Has(60, 4) && Be32(d + 60) == 4;
    out = Named(FormatKind::kVhdDynamic,
                differencing ? "a differencing VHD disk image" : "a dynamic VHD disk image");
  } else if (h.At(0, "KDMV") || h.At(0, "COWD")) {
    out = Named(FormatKind::kVmdk, "a VMDK disk image");
  } else if (h.At(0, "# Disk DescriptorFile")) {
    out = Named(FormatKind::kVmdk, "a VMDK disk descriptor");
  } else if (h.At(0, "<<< ") && h.At(0x40, kVdiSignature, sizeof kVdiSignature)) {
    // The text at the start is only a hint; the signature at 40h settles it.
    out = Named(FormatKind::kVdi, "a VirtualBox VDI disk image");
  } else if (h.At(0, "IMD ")) {
    out = Named(FormatKind::kImd, "an ImageDisk (IMD) diskette image");
  } else if ((h.At(0, "TD") || h.At(0, "td")) && h.Has(4, 1) && d[4] >= 10 && d[4] <= 21) {
    // Two letters are a weak mark, so the byte at 4 must also be 10 to 21. Printable characters
    // start at 32, so a text beginning with "TD" fails here if its fifth byte is one.
    out = Named(FormatKind::kTeleDisk, "a TeleDisk diskette image");
  } else if (h.At(0, kCopyQm, sizeof kCopyQm)) {
    out = Named(FormatKind::kCopyQm, "a CopyQM diskette image");
  } else if (h.At(0, kE01, sizeof kE01) || h.At(0, kEx01, sizeof kEx01)) {
    out = Named(FormatKind::kE01, "an EnCase (E01) evidence file");
  } else if (h.At(257, "ustar")) {
    out = Named(FormatKind::kTar, "a tar archive");
  } else {
    return false;
  }
  return true;
}

// A boot sector with a FAT parameter block: a jump, then sector and cluster
// sizes, reserved sectors, FAT copies and a media byte as FAT has them. The
// FAT driver checks the rest when it mounts the volume.
bool FatBootSector(const Head& h, uint64_t size, DetectedFormat& out) {
  // A whole sector must be there, as the fields below are read at fixed offsets without further
  // checks.
  if (!h.Has(0, SectorDevice::kSectorBytes)) return false;
  const uint8_t* s = h.Data();
  const bool jump = s[0] == 0xE9 || (s[0] == 0xEB && s[2] == 0x90);
  const uint32_t bytesPerSector = Le16(s + 0x0B);
  // The 16-bit count is used when it is not zero (2880 on a 1.44 MB diskette); larger volumes
  // leave it zero and use the 32-bit field.
  const uint32_t sectors = Le16(s + 0x13) != 0 ? Le16(s + 0x13) : Le32(s + 0x20);
  // PowerOfTwo also turns away a cluster size of zero. The 55h AAh mark is not asked for, so a
  // volume without it still counts as FAT.
  if (!jump || bytesPerSector < SectorDevice::kSectorBytes || bytesPerSector > 4096 ||
      !PowerOfTwo(bytesPerSector) || !PowerOfTwo(s[0x0D]) || Le16(s + 0x0E) == 0 || s[0x10] == 0 ||
      s[0x15] < 0xF0 || sectors == 0) {
    return false;
  }
  out.kind = FormatKind::kFatVolume;
  // FAT32 keeps its FAT size in the 32-bit field, and its root directory in clusters.
  out.fat32 = Le16(s + 0x16) == 0 && Le16(s + 0x11) == 0 && Le32(s + 0x24) != 0;
  // The volume's own size counts too, for a file whose length is not a standard one: 5760 sectors
  // of 512 bytes are 2,949,120 bytes, just the limit. The product is taken in 64 bits because a
  // 32-bit count times 4096 can overflow.
  out.diskette =
      IsDisketteSize(size) || uint64_t{sectors} * bytesPerSector <= kLargestDisketteBytes;
  // FAT32 comes first, so a small FAT32 volume is named as such even when `diskette` is set.
  out.name = out.fat32 ? "a FAT32 volume" : out.diskette ? "a FAT diskette" : "a FAT volume";
  return true;
}

// A master boot record: 55h AAh, boot indicators of 0 or 80h, a used entry.
bool PartitionedDisk(const Head& h) {
  if (!h.Has(0, SectorDevice::kSectorBytes)) return false;
  const uint8_t* s = h.Data();
  for (int i = 0; i < 4; ++i) {
    // Code or text in place of a table seldom has 0 or 80h in all four of these bytes, so one
    // other value is enough to refuse.
    const uint8_t indicator = s[0x1BE + 16 * i];
    if (indicator != 0 && indicator != 0x80) return false;
  }
  // The 55h AAh mark is checked in ReadPartitionTable, which gives an empty list without it.
  return !ReadPartitionTable(s).empty();
}

}  // namespace

bool IsDisketteSize(uint64_t size) {
  return StandardDisketteGeometry(size).has_value();
}

// `head` may be longer than the file; bytes beyond `size` are cut off here, so padding in the
// buffer is not taken for content.
DetectedFormat DetectFormat(const uint8_t* head, size_t headBytes, uint64_t size) {
  const Head h(head, static_cast<size_t>(std::min<uint64_t>(headBytes, size)));
  DetectedFormat out;
  if (size == 0) return Named(FormatKind::kBlank, "an empty file");
  // The FAT test must come before the partition test: a FAT boot sector usually ends in 55h AAh as
  // well, and its boot code lies where a partition table would be.
  if (ByMagic(h, out) || FatBootSector(h, size, out)) return out;
  // CD001 in the first volume descriptor, at sector 16 of 2048 bytes.
  if (h.At(0x8001, "CD001")) return Named(FormatKind::kIso9660, "an ISO 9660 CD image");
  // Comes after the CD test because a hybrid CD image also has a partition table in its first
  // sector.
  if (PartitionedDisk(h)) return Named(FormatKind::kPartitionedDisk, "a partitioned disk");
  // From here on the kind is unknown, and these flags only help to explain why.
  if (h.Has(0, SectorDevice::kSectorBytes)) {
    out.bootSectorLike =
        (head[0] == 0xE9 || head[0] == 0xEB) && head[510] == 0x55 && head[511] == 0xAA;
    out.zeroFirstSector =
        std::all_of(head, head + SectorDevice::kSectorBytes, [](uint8_t b) { return b == 0; });
  }
  // Zeros prove a blank image only if the head reaches the end of the file. With 34,816 bytes
  // (8800h) of a 1,474,560-byte file, zeroHead is set instead and the caller has to read on.
  if (std::all_of(head, head + h.Size(), [](uint8_t b) { return b == 0; })) {
    if (h.Size() >= size) return Named(FormatKind::kBlank, "a blank image (all zeros)");
    out.zeroHead = true;
  }
  return out;
}

// Without a default label a compiler can warn when a new kind has no case here. The last return
// serves values outside the enum.
const char* FormatTag(FormatKind kind) {
  switch (kind) {
    case FormatKind::kUnknown:
      return "";
    case FormatKind::kFatVolume:
      return "fat";
    case FormatKind::kPartitionedDisk:
      return "mbr";
    case FormatKind::kBlank:
      return "blank";
    case FormatKind::kZip:
      return "zip";
    case FormatKind::kSevenZip:
      return "7z";
    case FormatKind::kRar:
      return "rar";
    case FormatKind::kCab:
      return "cab";
    case FormatKind::kLha:
      return "lha";
    case FormatKind::kTar:
      return "tar";
    case FormatKind::kGzip:
      return "gzip";
    case FormatKind::kXz:
      return "xz";
    case FormatKind::kBzip2:
      return "bzip2";
    case FormatKind::kIso9660:
      return "iso9660";
    case FormatKind::kQcow2:
      return "qcow2";
    case FormatKind::kVhdDynamic:
      return "vhd";
    case FormatKind::kVhdx:
      return "vhdx";
    case FormatKind::kVmdk:
      return "vmdk";
    case FormatKind::kVdi:
      return "vdi";
    case FormatKind::kImd:
      return "imd";
    case FormatKind::kTeleDisk:
      return "teledisk";
    case FormatKind::kCopyQm:
      return "copyqm";
    case FormatKind::kE01:
      return "e01";
  }
  return "";
}

bool IsUnopenedDiskFormat(FormatKind) {
  // Every disk format that is recognised is opened: ISO 9660 through the
  // archive library, the virtual machines' and forensic formats and the
  // diskette archives through theirs (machine/disk/virtual_disk.h,
  // diskette_archive.h).
  return false;
}

}  // namespace machine
