// Damaged images: the driver refuses what it cannot trust with DOS errors or
// a clear mount failure, never crashes or hangs, and writes nothing into a
// structure it found broken.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "machine/disk/image_device.h"
#include "machine/drives/fat/fat_drive.h"
#include "tests/support/fat_test_support.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

namespace dos_error = machine::dos_error;

// A 1.44M FAT12 image: 1 reserved sector, 2 FATs of 9 sectors, a root of 14
// sectors at sector 19, data from sector 33, one sector per cluster.
constexpr size_t kFat1 = 512, kFat2 = 10 * 512, kRoot = 19 * 512;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// image is opened.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct Image {
  std::string bytes;
  // Returns the byte offset of the entry whose first 11 bytes are the given name. It looks through
  // 224 entries of 32 bytes, which is the 14 sectors of the root, and throws when there is none,
  // so that a case cannot go on without doing its damage.
  size_t Entry(const std::string& dirBytesName, size_t dirOffset) const {
    for (size_t at = dirOffset; at < dirOffset + 224 * 32; at += 32) {
      if (bytes.compare(at, 11, dirBytesName) == 0) return at;
    }
    throw std::runtime_error("no entry " + dirBytesName);
  }
  uint32_t FirstCluster(size_t entry) const {
    // The casts keep bytes above 0x7F from being extended with their sign and spoiling the other
    // half.
    return static_cast<uint8_t>(bytes[entry + 26]) | (static_cast<uint8_t>(bytes[entry + 27]) << 8);
  }
  void SetFirstCluster(size_t entry, uint32_t c) {
    bytes[entry + 26] = static_cast<char>(c);
    bytes[entry + 27] = static_cast<char>(c >> 8);
  }
  // A FAT12 entry takes a byte and a half, so two neighbours share a byte. Cluster 5 starts at
  // byte 7 and owns the upper 12 bits of the word there; an even cluster owns the lower 12. The
  // neighbour's four bits are kept, value must fit in 12 bits, and both copies are changed alike
  // so that they still agree.
  void SetFat(uint32_t cluster, uint32_t value) {
    for (size_t fat : {kFat1, kFat2}) {
      const size_t at = fat + cluster * 3 / 2;
      uint32_t w = static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8);
      w = (cluster & 1) ? ((w & 0x000F) | (value << 4)) : ((w & 0xF000) | value);
      bytes[at] = static_cast<char>(w);
      bytes[at + 1] = static_cast<char>(w >> 8);
    }
  }
  // Data clusters are numbered from 2, so cluster 2 lies at sector 33; c must not be smaller.
  size_t ClusterOffset(uint32_t c) const { return (33 + c - 2) * 512; }
};

// The step at which the damage has to be noticed, which also decides how the path of the case is
// used.
enum class Expect { kMountFails, kOpenFails, kListFails };

struct DamageCase {
  const char* name;
  std::function<void(Image&)> damage;
  Expect expect;
  const char* path;  // what is opened or listed; for a failed mount, part of the reason
};

class FatDamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(FatDamageTest, RefusedWithoutHarm) {
  TempDir dir;
  const std::string image = (dir.path() / "disk.img").string();
  MakeFatImage(image, 1440, 12);
  dir.Write("src/file.dat", Pattern(1500, 4));  // three clusters
  // Both the folder and the file must be on the image before the damage, because the cases look up
  // their entries by name.
  ASSERT_EQ(0, Shell("mmd -i " + Quote(image) + " ::/SUB"));
  ASSERT_EQ(0, Shell("mcopy -i " + Quote(image) + " " + Quote(dir.str() + "/src/file.dat") +
                     " ::/FILE.DAT"));
  // Keeps the damaged bytes in memory as the reference for the comparison at the end.
  Image img{ReadFile(image)};
  GetParam().damage(img);
  WriteFile(image, img.bytes);

  auto file = std::make_shared<machine::ImageFile>(image, false);
  std::string why;
  auto drive = machine::MakeFatDrive(std::make_shared<machine::ImageDevice>(file), {}, why);
  if (GetParam().expect == Expect::kMountFails) {
    ASSERT_EQ(drive, nullptr);
    // The reason must mention this very fault, or a case could pass because some other check
    // refused the image.
    EXPECT_NE(why.find(GetParam().path), std::string::npos) << why;
    return;
  }
  ASSERT_NE(drive, nullptr) << why;
  if (GetParam().expect == Expect::kOpenFails) {
    std::unique_ptr<machine::OpenFile> open;
    EXPECT_EQ(dos_error::kGeneralFailure,
              drive->Open(GetParam().path, machine::open_mode::kRead, open));
    // Removing would free the clusters of a chain that cannot be relied on, so it has to fail like
    // the open.
    EXPECT_EQ(dos_error::kGeneralFailure, drive->Remove(GetParam().path));
  } else {
    std::shared_ptr<const machine::DirListing> listing;
    EXPECT_EQ(dos_error::kGeneralFailure, drive->List(GetParam().path, listing));
  }
  // Once damage is seen, nothing more is written to the volume.
  std::unique_ptr<machine::OpenFile> created;
  // The root itself is intact in these cases; the create is refused because of the damage met
  // before it.
  EXPECT_EQ(dos_error::kGeneralFailure, drive->Create("\\NEW.TXT", 0, created));
  EXPECT_EQ(dos_error::kGeneralFailure, drive->MakeDirectory("\\NEWDIR"));
  // Compares the whole image, so a single byte changed by any of the refused calls would show.
  EXPECT_EQ(ReadFile(image), img.bytes);
}

// Names are stored as eight plus three characters, padded with blanks and without the dot.
auto FileEntry(Image& img) {
  return img.Entry("FILE    DAT", kRoot);
}
auto SubEntry(Image& img) {
  return img.Entry("SUB        ", kRoot);
}

// Bytes 11 to 22 belong to the boot sector, where two-byte numbers have their low byte first.
// Cases that alter them must fail at the mount; the later ones leave the boot sector alone, so the
// mount succeeds and the damage is met in a file or folder.
const DamageCase kCases[] = {
    {"ZeroSectorSize", [](Image& i) { i.bytes[11] = i.bytes[12] = 0; }, Expect::kMountFails,
     "bytes per sector 0"},
    {"SectorSizeNotPowerOfTwo",
     [](Image& i) {
       // 3 * 256 = 768.
       i.bytes[11] = 0;
       i.bytes[12] = 3;
     },
     Expect::kMountFails, "bytes per sector 768"},
    {"ClusterSizeNotPowerOfTwo", [](Image& i) { i.bytes[13] = 3; }, Expect::kMountFails,
     "sectors per cluster 3"},
    {"NoReservedSector", [](Image& i) { i.bytes[14] = i.bytes[15] = 0; }, Expect::kMountFails,
     "reserved"},
    {"ThreeFats", [](Image& i) { i.bytes[16] = 3; }, Expect::kMountFails, "copies of the FAT"},
    {"VolumeLargerThanImage",
     [](Image& i) {
       // 0x0C00 is 3072 sectors, while the image has 2880.
       i.bytes[19] = 0x00;
       i.bytes[20] = 0x0C;
     },
     Expect::kMountFails, "more than the image holds"},
    {"FatTooSmall", [](Image& i) { i.bytes[22] = 1; }, Expect::kMountFails, "FAT is too small"},
    {"ChainLoop",
     [](Image& i) {
       // The second cluster points back to the first, so following the chain would never reach an
       // end mark.
       const uint32_t c = i.FirstCluster(FileEntry(i));
       i.SetFat(c + 1, c);
     },
     Expect::kOpenFails, "\\FILE.DAT"},
    {"ClusterOutOfRange", [](Image& i) { i.SetFat(i.FirstCluster(FileEntry(i)) + 1, 0xF00); },
     Expect::kOpenFails, "\\FILE.DAT"},
    {"FreeClusterInChain", [](Image& i) { i.SetFat(i.FirstCluster(FileEntry(i)), 0); },
     Expect::kOpenFails, "\\FILE.DAT"},
    {"FirstClusterOutOfRange", [](Image& i) { i.SetFirstCluster(FileEntry(i), 4000); },
     Expect::kOpenFails, "\\FILE.DAT"},
    {"SizeBeyondChain",
     [](Image& i) {
       // The size is four bytes from offset 28, so this is its second byte: 0x05DC becomes 0x10DC,
       // or 4316 bytes, where three clusters hold 1536.
       const size_t e = FileEntry(i);
       i.bytes[e + 29] = 0x10;  // 1500 + 4096 bytes on three clusters
     },
     Expect::kOpenFails, "\\FILE.DAT"},
    {"DirectoryContainsItself",
     [](Image& i) {
       const uint32_t c = i.FirstCluster(SubEntry(i));
       const size_t e = i.ClusterOffset(c) + 2 * 32;  // after "." and ".."
       // Eleven characters of name and the directory attribute 0x10. With its first cluster set to
       // that of SUB, the path \SUB\LOOP leads back into SUB itself.
       std::memcpy(&i.bytes[e], "LOOP       \x10", 12);
       i.SetFirstCluster(e, c);
     },
     Expect::kListFails, "\\SUB\\LOOP"},
    {"DirectoryChainLoop",
     [](Image& i) {
       const uint32_t c = i.FirstCluster(SubEntry(i));
       // The folder's only cluster names itself as the next one, so a reader waiting for the end
       // mark would not stop.
       i.SetFat(c, c);
     },
     Expect::kListFails, "\\SUB"},
};

INSTANTIATE_TEST_SUITE_P(Cases, FatDamageTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DamageCase>& p) {
                           // The test framework uses this as part of the test's name, so names
                           // must be unique and hold no spaces or punctuation.
                           return std::string(p.param.name);
                         });

}  // namespace
}  // namespace kestrum::test
