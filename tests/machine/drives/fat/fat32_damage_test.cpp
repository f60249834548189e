// Damaged FAT32 volumes: what the driver cannot trust (a high word past the
// volume, a chain that loops or meets a bad cluster, a root chain that loops,
// a folder that is the root again) is refused with a DOS error or a mount
// failure, and nothing is written once damage has been seen.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "machine/core/little_endian.h"
#include "tests/support/fat_test_support.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

namespace dos_error = machine::dos_error;

std::string Word(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

// Everything a change could touch on these images: the reserved sectors, the
// FATs and the first of the data.
std::string Front(const std::string& image) {
  return PeekBytes(image, 0, 4u << 20);
}

// Why the image does not mount ("" when it does).
std::string MountFailure(const std::string& image) {
  try {
    MountFatImage(image);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

// A FAT32 image of mkfs.fat with FILE.DAT (three clusters) and the folder
// SUB in its root, and raw access to what the damage needs.
struct Volume {
  std::string image;
  uint64_t fatStart = 0, fatBytes = 0, dataStart = 0;

  uint64_t ClusterOffset(uint32_t cluster) const { return dataStart + (cluster - 2) * 512ull; }
  // The root entry of `name11` (the root's first cluster holds it).
  uint64_t RootEntry(const std::string& name11) const {
    const std::string root = PeekBytes(image, ClusterOffset(2), 512);
    for (size_t at = 0; at < root.size(); at += 32) {
      if (root.compare(at, 11, name11) == 0) return ClusterOffset(2) + at;
    }
    throw std::runtime_error("no entry " + name11);
  }
  uint32_t FirstCluster(uint64_t entry) const {
    const std::string e = PeekBytes(image, entry, 32);
    return machine::Le16(e, 26) | (uint32_t{machine::Le16(e, 20)} << 16);
  }
  void SetFat(uint32_t cluster, uint32_t value) const {
    for (int copy : {0, 1}) PokeBytes(image, fatStart + copy * fatBytes + cluster * 4, Word(value));
  }
};

enum class Expect { kMountFails, kOpenFails, kListFails };

struct Damage {
  const char* name;
  std::function<void(const Volume&)> damage;
  Expect expect;
  const char* what;  // the path refused, or part of the mount's reason
};

class Fat32Damage : public ::testing::TestWithParam<Damage> {};

TEST_P(Fat32Damage, RefusedAndNothingWritten) {
  TempDir dir;
  Volume v;
  v.image = (dir.path() / "disk.img").string();
  MakeFatImage(v.image, 40960, 32);
  dir.Write("src/file.dat", Pattern(1500, 4));
  ASSERT_EQ(0, Shell("mmd -i " + Quote(v.image) + " ::/SUB"));
  ASSERT_EQ(0, Shell("mcopy -i " + Quote(v.image) + " " + Quote(dir.str() + "/src/file.dat") +
                     " ::/FILE.DAT"));
  const std::string boot = PeekBytes(v.image, 0, 512);
  v.fatStart = uint64_t{Le16(boot, 14)} * 512;
  v.fatBytes = uint64_t{machine::Le32(boot, 0x24)} * 512;
  v.dataStart = v.fatStart + 2 * v.fatBytes;
  GetParam().damage(v);
  const std::string damaged = Front(v.image);

  if (GetParam().expect == Expect::kMountFails) {
    const std::string why = MountFailure(v.image);
    EXPECT_NE(why.find(GetParam().what), std::string::npos) << why;
    return;
  }
  auto drive = MountFatImage(v.image);
  if (GetParam().expect == Expect::kOpenFails) {
    std::unique_ptr<machine::OpenFile> file;
    EXPECT_EQ(dos_error::kGeneralFailure,
              drive->Open(GetParam().what, machine::open_mode::kRead, file));
    EXPECT_EQ(dos_error::kGeneralFailure, drive->Remove(GetParam().what));
  } else {
    std::shared_ptr<const machine::DirListing> listing;
    EXPECT_EQ(dos_error::kGeneralFailure, drive->List(GetParam().what, listing));
  }
  // Damage seen: no change is made anywhere on the volume.
  EXPECT_EQ(dos_error::kGeneralFailure, WriteWhole(*drive, "\\NEW.TXT", "new"));
  drive.reset();
  EXPECT_TRUE(Front(v.image) == damaged) << "the damaged volume was written";
}

const Damage kCases[] = {
    {"HighWordPastTheVolume",
     [](const Volume& v) { PokeBytes(v.image, v.RootEntry("FILE    DAT") + 20, "\x01\x00"); },
     Expect::kOpenFails, "\\FILE.DAT"},
    {"ChainLoopWithTopBits",
     [](const Volume& v) {
       const uint32_t c = v.FirstCluster(v.RootEntry("FILE    DAT"));
       v.SetFat(c + 1, 0xF0000000 | c);
     },
     Expect::kOpenFails, "\\FILE.DAT"},
    {"BadClusterInChain",
     [](const Volume& v) { v.SetFat(v.FirstCluster(v.RootEntry("FILE    DAT")), 0x0FFFFFF7); },
     Expect::kOpenFails, "\\FILE.DAT"},
    {"RootChainLoops", [](const Volume& v) { v.SetFat(2, 2); }, Expect::kMountFails,
     "root directory"},
    {"FolderIsTheRoot",
     [](const Volume& v) {
       const uint64_t e = v.RootEntry("SUB        ");
       PokeBytes(v.image, e + 26, "\x02\x00");
       PokeBytes(v.image, e + 20, std::string(2, '\0'));
     },
     Expect::kListFails, "\\SUB"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Fat32Damage, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Damage>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
}  // namespace kestrum::test
