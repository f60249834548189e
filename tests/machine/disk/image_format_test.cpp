// Telling formats apart by their first bytes: small fixtures of each format's
// opening, near misses of them, and files made by the formats' own tools.
#include "machine/disk/image_format.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "machine/disk/file_format.h"
#include "tests/support/fat_test_support.h"
#include "tests/support/required_tools.h"
#include "tests/support/test_machine.h"

namespace machine {
namespace {

using Bytes = std::string;

// Lays `bytes` at `offset` in a string of zeros that is `total` long, or longer if the bytes need
// it: At(512, "cxsparse", 1024) has its text at 512 to 519. A plain literal converts only up to
// its first zero byte, so a fixture with other bytes behind a zero has to pass Bytes(literal,
// count), as the TeleDisk ones do.
Bytes At(size_t offset, const Bytes& bytes, size_t total = 0) {
  Bytes out(std::max(total, offset + bytes.size()), '\0');
  out.replace(offset, bytes.size(), bytes);
  return out;
}

// Overwrites without shifting what follows, so offsets hold through a chain of calls; a base that
// is too short is first grown with zeros. `base` is a copy, which lets a case vary kVhdFooter
// without changing it for the others.
Bytes Over(Bytes base, size_t offset, const Bytes& bytes) {
  if (base.size() < offset + bytes.size()) base.resize(offset + bytes.size(), '\0');
  base.replace(offset, bytes.size(), bytes);
  return base;
}

// Low byte first: 2880 is 0B40h and gives 40h 0Bh. The braces build the string from two chars, so
// a zero byte is kept instead of ending it.
Bytes Bytes16(unsigned v) {
  return Bytes{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
Bytes Bytes32(unsigned v) {
  return Bytes16(v & 0xFFFF) + Bytes16(v >> 16);
}

// A boot sector: jump, bytes per sector, sectors per cluster, one reserved
// sector, two FATs, `rootEntries`, `sectors`, media F8h, `fat16Sectors`
// (0 on FAT32, whose size is then at 24h).
Bytes BootSector(unsigned bytesPerSector, unsigned sectors, unsigned rootEntries = 224,
                 unsigned fat16Sectors = 9, unsigned fat32Sectors = 0) {
  Bytes s(512, '\0');
  // Three bytes of jump and eight of name fill offsets 0 to 10, right up to the field at 0Bh.
  s = Over(s, 0, "\xEB\x3C\x90MSDOS5.0");
  s = Over(s, 0x0B, Bytes16(bytesPerSector));
  s[0x0D] = 1;
  s = Over(s, 0x0E, Bytes16(1));
  s[0x10] = 2;
  s = Over(s, 0x11, Bytes16(rootEntries));
  // The 16-bit count at 13h holds at most 65535. A larger one goes to 20h and leaves 13h zero, so
  // 2880 is stored at 13h and 131072 at 20h.
  s = sectors < 65536 ? Over(s, 0x13, Bytes16(sectors)) : Over(s, 0x20, Bytes32(sectors));
  s[0x15] = static_cast<char>(0xF8);
  s = Over(s, 0x16, Bytes16(fat16Sectors));
  s = Over(s, 0x24, Bytes32(fat32Sectors));
  return Over(s, 510, "\x55\xAA");
}

// Sector 0 with one entry in the first of its four slots and zeros in the others. The partition
// covers sectors 63 to 20062, well inside the 81920 sectors of the 40 MB the cases claim.
// `indicator` is the entry's first byte: 80h marks it active, and the 12h near miss changes
// nothing else.
Bytes PartitionTable(unsigned char type, unsigned char indicator = 0x80) {
  Bytes e(16, '\0');
  e[0] = static_cast<char>(indicator);
  e[4] = static_cast<char>(type);
  e.replace(8, 4, Bytes32(63));
  e.replace(12, 4, Bytes32(20000));
  return Over(At(0x1BE, e, 512), 510, "\x55\xAA");
}

// `head` is what the detector is shown and `size` the file length it is told, so a volume needs
// only its boot sector here: 1474560 bytes are the 2880 sectors of 512 that the diskette's sector
// declares.
struct FormatCase {
  const char* what;
  Bytes head;
  uint64_t size;  // 0: the head's size
  FormatKind kind;
  const char* tag;
};

class DetectFormatTable : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DetectFormatTable, FirstBytesNameTheFormat) {
  const FormatCase& c = GetParam();
  const DetectedFormat got = DetectFormat(reinterpret_cast<const uint8_t*>(c.head.data()),
                                          c.head.size(), c.size != 0 ? c.size : c.head.size());
  EXPECT_EQ(got.kind, c.kind) << c.what << ": " << got.name;
  EXPECT_STREQ(FormatTag(got.kind), c.tag) << c.what;
  EXPECT_EQ(got.name.empty(), c.kind == FormatKind::kUnknown) << c.what;
}

// Follows "BZh9" in the bzip2 case. The near miss has ordinary text there, so those four
// characters alone must not be enough.
const Bytes kBzipBlock = "\x31\x41\x59\x26\x53\x59";
// The disk type is a big-endian number at offset 60: 3 is dynamic, and the near miss lays 2, a
// fixed disk, over it. The count of 4 is needed because the bytes begin with zeros.
const Bytes kVhdFooter = Over(At(0, "conectix", 512), 60, Bytes("\0\0\0\x03", 4));

// The two blank cases share an all-zero head: it is blank when it is the whole file, but unknown
// when the file is said to be 1474560 bytes, as the rest was not seen. The literals are split
// after "\xFD" and "\x01" because a hex escape takes in every hex digit behind it, and 7 and C are
// hex digits.
INSTANTIATE_TEST_SUITE_P(
    Formats, DetectFormatTable,
    ::testing::Values(
        FormatCase{"zip", At(0, "PK\x03\x04\x14\0", 64), 0, FormatKind::kZip, "zip"},
        FormatCase{"empty zip", At(0, "PK\x05\x06", 22), 0, FormatKind::kZip, "zip"},
        FormatCase{"7z", At(0, "7z\xBC\xAF\x27\x1C\0\x04", 64), 0, FormatKind::kSevenZip, "7z"},
        FormatCase{"gzip", At(0, "\x1F\x8B\x08\0", 64), 0, FormatKind::kGzip, "gzip"},
        FormatCase{"xz",
                   At(0,
                      Bytes("\xFD"
                            "7zXZ\0",
                            6),
                      64),
                   0, FormatKind::kXz, "xz"},
        FormatCase{"bzip2", At(0, "BZh9" + kBzipBlock, 64), 0, FormatKind::kBzip2, "bzip2"},
        FormatCase{"rar", At(0, Bytes("Rar!\x1A\x07\x01\x00", 8), 64), 0, FormatKind::kRar, "rar"},
        FormatCase{"lha", At(0, Bytes("\x24\x8C-lh5-", 7), 64), 0, FormatKind::kLha, "lha"},
        FormatCase{"BZh without a block", At(0, "BZh9 is a name", 64), 0, FormatKind::kUnknown, ""},
        FormatCase{"qcow2", At(0, Bytes("QFI\xFB\0\0\0\x03", 8), 512), 0, FormatKind::kQcow2,
                   "qcow2"},
        FormatCase{"VHDX", At(0, "vhdxfile", 512), 0, FormatKind::kVhdx, "vhdx"},
        FormatCase{"dynamic VHD", kVhdFooter, 0, FormatKind::kVhdDynamic, "vhd"},
        FormatCase{"VHD sparse header", At(512, "cxsparse", 1024), 0, FormatKind::kVhdDynamic,
                   "vhd"},
        FormatCase{"fixed VHD footer first", Over(kVhdFooter, 60, Bytes("\0\0\0\x02", 4)), 0,
                   FormatKind::kUnknown, ""},
        FormatCase{"VMDK sparse", At(0, "KDMV\x01", 512), 0, FormatKind::kVmdk, "vmdk"},
        FormatCase{"VMDK descriptor", "# Disk DescriptorFile\nversion=1\n", 0, FormatKind::kVmdk,
                   "vmdk"},
        FormatCase{
            "VDI",
            Over(At(0, "<<< Oracle VM VirtualBox Disk Image >>>\n", 512), 0x40, "\x7F\x10\xDA\xBE"),
            0, FormatKind::kVdi, "vdi"},
        FormatCase{"<<< without the VDI signature", At(0, "<<< not a disk >>>", 512), 0,
                   FormatKind::kUnknown, ""},
        FormatCase{"IMD", At(0, "IMD 1.18: 01/01/1990 00:00:00\r\n\x1A", 512), 0, FormatKind::kImd,
                   "imd"},
        FormatCase{"TeleDisk", At(0, Bytes("TD\0\x8E\x15", 5), 512), 0, FormatKind::kTeleDisk,
                   "teledisk"},
        FormatCase{"TeleDisk compressed", At(0, Bytes("td\0\x8E\x15", 5), 512), 0,
                   FormatKind::kTeleDisk, "teledisk"},
        FormatCase{"TD that is text", At(0, "TD list: things", 512), 0, FormatKind::kUnknown, ""},
        FormatCase{"CopyQM", At(0, "CQ\x14\0\x02", 512), 0, FormatKind::kCopyQm, "copyqm"},
        FormatCase{"E01", At(0, Bytes("EVF\x09\x0D\x0A\xFF\x00\x01", 9), 512), 0, FormatKind::kE01,
                   "e01"},
        FormatCase{"ISO 9660",
                   At(0x8000,
                      "\x01"
                      "CD001\x01",
                      kFormatHeadBytes),
                   0, FormatKind::kIso9660, "iso9660"},
        FormatCase{"FAT12 diskette", BootSector(512, 2880), 1474560, FormatKind::kFatVolume, "fat"},
        FormatCase{"FAT32 volume", BootSector(512, 131072, 0, 0, 1009), 64u << 20,
                   FormatKind::kFatVolume, "fat"},
        FormatCase{"bytes per sector 256", BootSector(256, 2880), 1474560, FormatKind::kUnknown,
                   ""},
        FormatCase{"bytes per sector 9292", BootSector(9292, 2880), 1474560, FormatKind::kUnknown,
                   ""},
        FormatCase{"partition table", PartitionTable(0x06), 40u << 20, FormatKind::kPartitionedDisk,
                   "mbr"},
        FormatCase{"boot indicator 12h", PartitionTable(0x06, 0x12), 40u << 20,
                   FormatKind::kUnknown, ""},
        FormatCase{"blank", Bytes(kFormatHeadBytes, '\0'), 0, FormatKind::kBlank, "blank"},
        FormatCase{"blank head of a longer file", Bytes(kFormatHeadBytes, '\0'), 1474560,
                   FormatKind::kUnknown, ""},
        FormatCase{"text", Bytes(600, 'x'), 0, FormatKind::kUnknown, ""}),
    [](const ::testing::TestParamInfo<FormatCase>& p) {
      // GoogleTest wants parameter names unique and free of spaces and punctuation, so "bytes per
      // sector 256" becomes bytespersector256. Two labels that differ only in the characters
      // dropped here would clash.
      std::string name;
      for (const char* c = p.param.what; *c; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      }
      return name;
    });

TEST(DetectFormat, FatVolumeSaysFat32AndDiskette) {
  const Bytes fat32 = BootSector(512, 131072, 0, 0, 1009);
  const DetectedFormat big =
      DetectFormat(reinterpret_cast<const uint8_t*>(fat32.data()), fat32.size(), 64u << 20);
  EXPECT_TRUE(big.fat32);
  EXPECT_FALSE(big.diskette);
  EXPECT_EQ(big.name, "a FAT32 volume");
  // 800 sectors are 409600 bytes, the length passed below. The 16-bit FAT size is left at its
  // default of 9, so this is not FAT32.
  const Bytes small = BootSector(512, 800);
  const DetectedFormat odd =
      DetectFormat(reinterpret_cast<const uint8_t*>(small.data()), small.size(), 800 * 512);
  EXPECT_FALSE(odd.fat32);
  EXPECT_TRUE(odd.diskette) << "no bigger than the largest diskette";
}

// Files as the formats' own tools write them.
TEST(DetectFileFormat, FilesMadeByTheirTools) {
  KESTRUM_REQUIRE_TOOLS("zip", "7z", "gcab", "tar", "gzip", "xz", "bzip2", "xorriso", "qemu-img",
                        "ewfacquire", "mkfs.fat", "sfdisk", "truncate");
  const kestrum::test::TempDir dir;
  const std::string d = kestrum::test::Quote(dir.str());
  // The input of the archive commands. gzip, xz and bzip2 are run with -k because they would
  // otherwise delete it, leaving the rows after them nothing to pack.
  dir.Write("data.com", std::string(4000, 'k'));
  struct Made {
    const char* file;
    const char* command;  // run in the folder
    FormatKind kind;
  };
  // mkfs.fat -C counts blocks of 1024 bytes, so 1440 makes a 1474560-byte image and 40960 one of
  // 40 MB. late.img is as long as blank.img but has an x at 1474000, 560 bytes before its end, and
  // that one byte must turn blank into unknown.
  const std::vector<Made> made = {
      {"a.zip", "zip -q a.zip data.com", FormatKind::kZip},
      {"a.7z", "7z a -bd a.7z data.com", FormatKind::kSevenZip},
      {"a.cab", "gcab -c a.cab data.com", FormatKind::kCab},
      {"a.tar", "tar -cf a.tar data.com", FormatKind::kTar},
      {"data.com.gz", "gzip -k data.com", FormatKind::kGzip},
      {"data.com.xz", "xz -k data.com", FormatKind::kXz},
      {"data.com.bz2", "bzip2 -k data.com", FormatKind::kBzip2},
      {"cd.iso", "xorriso -as mkisofs -o cd.iso data.com", FormatKind::kIso9660},
      {"d.qcow2", "qemu-img create -f qcow2 d.qcow2 10M", FormatKind::kQcow2},
      {"d.vhd", "qemu-img create -f vpc -o subformat=dynamic d.vhd 10M", FormatKind::kVhdDynamic},
      {"d.vhdx", "qemu-img create -f vhdx d.vhdx 10M", FormatKind::kVhdx},
      {"d.vmdk", "qemu-img create -f vmdk d.vmdk 10M", FormatKind::kVmdk},
      {"flat.vmdk", "qemu-img create -f vmdk -o subformat=monolithicFlat flat.vmdk 1M",
       FormatKind::kVmdk},
      {"d.vdi", "qemu-img create -f vdi d.vdi 10M", FormatKind::kVdi},
      {"ev.E01", "ewfacquire -u -q -t ev data.com", FormatKind::kE01},
      {"f12.img", "mkfs.fat -C -F 12 f12.img 1440", FormatKind::kFatVolume},
      {"f32.img", "mkfs.fat -C -F 32 f32.img 40960", FormatKind::kFatVolume},
      {"disk.img", "truncate -s 20M disk.img && echo 'start=2048, type=06' | sfdisk -q disk.img",
       FormatKind::kPartitionedDisk},
      {"blank.img", "truncate -s 1440K blank.img", FormatKind::kBlank},
      {"late.img",
       "truncate -s 1440K late.img && printf x | dd of=late.img bs=1 seek=1474000 "
       "conv=notrunc",
       FormatKind::kUnknown},
  };
  for (const Made& m : made) {
    ASSERT_EQ(kestrum::test::Shell("cd " + d + " && " + m.command + " >/dev/null 2>&1"), 0)
        << m.command;
    // DetectFormat calls a zero head of a longer file unknown, so getting kBlank for blank.img
    // takes a look at the file beyond its head.
    const FileFormat got = DetectFileFormat((dir.path() / m.file).string());
    EXPECT_EQ(got.error, "") << m.file;
    EXPECT_EQ(got.format.kind, m.kind) << m.file << ": " << got.format.name;
  }
  EXPECT_TRUE(DetectFileFormat((dir.path() / "f32.img").string()).format.fat32);
  // Failures come back in `error`, which stays empty for a readable file of unknown format such as
  // late.img.
  EXPECT_NE(DetectFileFormat((dir.path() / "missing").string()).error, "");
  EXPECT_EQ(DetectFileFormat(dir.str()).error, "not a regular file");
}

}  // namespace
}  // namespace machine
