// Damaged images: the driver refuses what it cannot trust with DOS errors or
// a clear mount failure, never crashes or hangs, and writes nothing into a
// structure it found broken.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "machine/disk/image_device.h"
#include "machine/drives/fat/fat_drive.h"
#include "tests/support/fat_test_support.h"
#include "tests/support/raw_fat_image.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

namespace dos_error = machine::dos_error;

// Reads the whole image in binary, so two calls around the driver's work can be compared byte for
// byte. A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stage at which the driver has to notice the damage. Damage to the boot sector stops the
// mount; damage to a chain or a directory shows only once that path is used.
enum class Expect { kMountFails, kOpenFails, kListFails };

struct DamageCase {
  const char* name;
  std::function<void(const RawFatImage&)> damage;
  Expect expect;
  const char* path;  // what is opened or listed; for a failed mount, part of the reason
};

class FatDamageTest : public ::testing::TestWithParam<DamageCase> {};

// Each case starts from a healthy FAT12 image holding one file and one folder, breaks one
// structure, then mounts it and expects the refusal the case names.
TEST_P(FatDamageTest, RefusedWithoutHarm) {
  TempDir dir;
  const std::string image = (dir.path() / "disk.img").string();
  MakeFatImage(image, 1440, 12);
  dir.Write("src/file.dat", Pattern(1500, 4));  // three clusters
  ASSERT_EQ(0, Shell("mmd -i " + Quote(image) + " ::/SUB"));
  ASSERT_EQ(0, Shell("mcopy -i " + Quote(image) + " " + Quote(dir.str() + "/src/file.dat") +
                     " ::/FILE.DAT"));
  // The damage goes in before the snapshot, so the comparison at the end sees only what the driver
  // itself wrote.
  GetParam().damage(RawFatImage(image));
  const std::string damaged = ReadFile(image);

  auto file = std::make_shared<machine::ImageFile>(image, false);
  std::string why;
  auto drive = machine::MakeFatDrive(std::make_shared<machine::ImageDevice>(file), {}, why);
  // Here the path field holds text expected in the refusal, and without a drive there is nothing
  // further to test.
  if (GetParam().expect == Expect::kMountFails) {
    ASSERT_EQ(drive, nullptr);
    EXPECT_NE(why.find(GetParam().path), std::string::npos) << why;
    return;
  }
  ASSERT_NE(drive, nullptr) << why;
  if (GetParam().expect == Expect::kOpenFails) {
    std::unique_ptr<machine::OpenFile> open;
    EXPECT_EQ(dos_error::kGeneralFailure,
              drive->Open(GetParam().path, machine::open_mode::kRead, open));
    // Deleting would free the clusters of the broken chain, so it has to be refused just as
    // opening is.
    EXPECT_EQ(dos_error::kGeneralFailure, drive->Remove(GetParam().path));
  } else {
    std::shared_ptr<const machine::DirListing> listing;
    EXPECT_EQ(dos_error::kGeneralFailure, drive->List(GetParam().path, listing));
  }
  // Once damage is seen, nothing more is written to the volume.
  std::unique_ptr<machine::OpenFile> created;
  // Both new names go into the root directory, which these cases leave intact, so the refusal
  // comes from the damage met above. The failed open or listing must therefore run first.
  EXPECT_EQ(dos_error::kGeneralFailure, drive->Create("\\NEW.TXT", 0, created));
  EXPECT_EQ(dos_error::kGeneralFailure, drive->MakeDirectory("\\NEWDIR"));
  EXPECT_EQ(ReadFile(image), damaged);
}

// Names are given as a directory entry stores them: eight characters and a three-character
// extension, padded with spaces and without a dot.
uint64_t FileEntry(const RawFatImage& img) {
  return img.Entry("FILE    DAT");
}
uint64_t SubEntry(const RawFatImage& img) {
  return img.Entry("SUB        ");
}
// Sets byte `at` of the boot sector.
void SetBoot(const RawFatImage& img, uint64_t at, uint8_t value) {
  // The counted constructor keeps a zero byte, which a C string would drop.
  img.Poke(at, std::string(1, static_cast<char>(value)));
}

const DamageCase kCases[] = {
    {"ZeroSectorSize",
     [](const RawFatImage& i) {
       SetBoot(i, 11, 0);
       SetBoot(i, 12, 0);
     },
     Expect::kMountFails, "bytes per sector 0"},
    {"SectorSizeNotPowerOfTwo",
     [](const RawFatImage& i) {
       // The field is little-endian: 0 + 3 * 256 = 768.
       SetBoot(i, 11, 0);
       SetBoot(i, 12, 3);
     },
     Expect::kMountFails, "bytes per sector 768"},
    {"ClusterSizeNotPowerOfTwo", [](const RawFatImage& i) { SetBoot(i, 13, 3); },
     Expect::kMountFails, "sectors per cluster 3"},
    {"NoReservedSector",
     [](const RawFatImage& i) {
       SetBoot(i, 14, 0);
       SetBoot(i, 15, 0);
     },
     Expect::kMountFails, "reserved"},
    {"ThreeFats", [](const RawFatImage& i) { SetBoot(i, 16, 3); }, Expect::kMountFails,
     "copies of the FAT"},
    {"VolumeLargerThanImage",
     [](const RawFatImage& i) {
       // 0x0C00 is 3072 sectors, while a 1440 KB image has 2880.
       SetBoot(i, 19, 0x00);
       SetBoot(i, 20, 0x0C);
     },
     Expect::kMountFails, "more than the image holds"},
    {"FatTooSmall", [](const RawFatImage& i) { SetBoot(i, 22, 1); }, Expect::kMountFails,
     "FAT is too small"},
    {"ChainLoop",
     [](const RawFatImage& i) {
       // The file's second cluster points back to its first, so the chain runs c, c + 1, c and
       // never reaches an end mark.
       const uint16_t c = i.FirstCluster(FileEntry(i));
       i.SetFat(c + 1u, c);
     },
     Expect::kOpenFails, "\\FILE.DAT"},
    {"ClusterOutOfRange",
     [](const RawFatImage& i) { i.SetFat(i.FirstCluster(FileEntry(i)) + 1u, 0xF00); },
     Expect::kOpenFails, "\\FILE.DAT"},
    {"FreeClusterInChain", [](const RawFatImage& i) { i.SetFat(i.FirstCluster(FileEntry(i)), 0); },
     Expect::kOpenFails, "\\FILE.DAT"},
    {"FirstClusterOutOfRange", [](const RawFatImage& i) { i.SetFirstCluster(FileEntry(i), 4000); },
     Expect::kOpenFails, "\\FILE.DAT"},
    {"SizeBeyondChain",
     [](const RawFatImage& i) {
       // 1500 + 4096 bytes on three clusters
       i.Poke(FileEntry(i) + 29, std::string(1, '\x10'));
     },
     Expect::kOpenFails, "\\FILE.DAT"},
    {"DirectoryContainsItself",
     [](const RawFatImage& i) {
       // The new entry follows the two dot entries, at byte 64: 11 name bytes, then 0x10, the
       // directory attribute. Its first cluster is that of SUB, so entering LOOP leads back to
       // SUB.
       const uint16_t c = i.FirstCluster(SubEntry(i));
       const uint64_t e = i.ClusterOffset(c) + 2 * 32;  // after "." and ".."
       i.Poke(e, std::string("LOOP       \x10", 12));
       i.SetFirstCluster(e, c);
     },
     Expect::kListFails, "\\SUB\\LOOP"},
    {"DirectoryChainLoop",
     [](const RawFatImage& i) {
       // The folder's only cluster names itself as its successor, so following the chain would
       // never finish.
       const uint16_t c = i.FirstCluster(SubEntry(i));
       i.SetFat(c, c);
     },
     Expect::kListFails, "\\SUB"},
};

INSTANTIATE_TEST_SUITE_P(Cases, FatDamageTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DamageCase>& p) {
                           // GoogleTest appends this to the test's name, so case names must be
                           // unique and hold only letters, digits or underscores.
                           return std::string(p.param.name);
                         });

}  // namespace
}  // namespace kestrum::test
