// What a run cut off between two writes leaves on a FAT volume (a cluster
// taken that no entry reaches, a chain longer than its file, a second FAT
// behind the first) is put right with the next change, and only then; a
// volume with anything else wrong is left as it is.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/fat_test_support.h"
#include "tests/support/raw_fat_image.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

class FatTidy : public ::testing::Test {
 protected:
  void SetUp() override {
    image = (dir.path() / "disk.img").string();
    MakeFatImage(image, 16384, 16);
    const std::string stage = (dir.path() / "BIG.DAT").string();
    { std::ofstream(stage, std::ios::binary) << big; }
    ASSERT_EQ(Shell("mcopy -i " + Quote(image) + " " + Quote(stage) + " ::BIG.DAT"), 0);
    { std::ofstream(stage, std::ios::binary) << "small"; }
    ASSERT_EQ(Shell("mcopy -i " + Quote(image) + " " + Quote(stage) + " ::A.TXT"), 0);
  }
  uint32_t Fat(int copy, uint32_t cluster) { return RawFatImage(image).Fat(cluster, copy); }
  void SetFat(int copy, uint32_t cluster, uint16_t value) {
    RawFatImage(image).SetFat(cluster, value, copy);
  }
  uint32_t FirstCluster(const std::string& name11) {
    const RawFatImage raw(image);
    return raw.FirstCluster(raw.Entry(name11));
  }
  // BIG.DAT's chain grows by one cluster, one cluster is taken that nothing
  // reaches, and one more so in the first FAT only.
  void LeaveCutOffLeftovers() {
    last = FirstCluster("BIG     DAT");
    while (Fat(0, last) < 0xFFF8) last = Fat(0, last);
    for (int copy : {0, 1}) {
      SetFat(copy, last, kExtra);
      SetFat(copy, kExtra, 0xFFFF);
      SetFat(copy, kLost, 0xFFFF);
    }
    SetFat(0, kAhead, 0xFFFF);
  }
  std::string ImageBytes() { return PeekBytes(image, 0, 16384 * 1024); }

  static constexpr uint32_t kExtra = 900, kLost = 901, kAhead = 902;
  TempDir dir;
  std::string image;
  const std::string big = Pattern(5000, 7);
  uint32_t last = 0;
};

TEST_F(FatTidy, TheNextChangeTidiesWhatACutOffRunLeft) {
  LeaveCutOffLeftovers();
  ASSERT_FALSE(FsckClean(image));
  const std::string before = ImageBytes();
  {
    auto drive = MountFatImage(image);
    std::string read;
    ASSERT_EQ(ReadWhole(*drive, "\\BIG.DAT", read), 0);
    EXPECT_EQ(read, big);
  }
  EXPECT_EQ(ImageBytes(), before) << "a run that changes nothing writes nothing";
  {
    auto drive = MountFatImage(image);
    ASSERT_EQ(WriteWhole(*drive, "\\NEW.TXT", "new"), 0);
  }
  std::string report;
  EXPECT_TRUE(FsckClean(image, &report)) << report;
  EXPECT_EQ(ShellOutput("mtype -i " + Quote(image) + " ::BIG.DAT"), big);
  EXPECT_EQ(Fat(1, last), 0xFFFFu);
  for (uint32_t c : {kExtra, kLost, kAhead}) {
    EXPECT_EQ(Fat(0, c), 0u) << c;
    EXPECT_EQ(Fat(1, c), 0u) << c;
  }
}

TEST_F(FatTidy, AVolumeWithOtherDamageIsLeftAsItIs) {
  LeaveCutOffLeftovers();
  // A.TXT's entry points into BIG.DAT's chain: two files share clusters.
  PokeBytes(image, EntryOffset(image, "A       TXT", "") + 26,
            PeekBytes(image, EntryOffset(image, "BIG     DAT", "") + 26, 2));
  {
    auto drive = MountFatImage(image);
    WriteWhole(*drive, "\\NEW.TXT", "new");
  }
  EXPECT_EQ(Fat(0, kLost), 0xFFFFu);
  EXPECT_EQ(Fat(0, kExtra), 0xFFFFu);
  EXPECT_EQ(Fat(0, last), kExtra);
}

}  // namespace
}  // namespace kestrum::test
