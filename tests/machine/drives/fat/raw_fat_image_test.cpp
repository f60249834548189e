// The tests' disk editor against the tools: the entries and chains it reads
// are those mtools made, and a FAT entry it sets leaves its neighbours alone
// (FAT12 packs two entries into three bytes).
#include "tests/support/raw_fat_image.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fat_test_support.h"
#include "tests/support/required_tools.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

TEST(RawFatImage, ReadsWhatTheToolsWroteAndSetsOneEntryAlone) {
  KESTRUM_REQUIRE_TOOLS("mkfs.fat", "mcopy", "mshowfat");
  for (const auto& [kilobytes, bits] : {std::pair{1440u, 12}, std::pair{16384u, 16}}) {
    SCOPED_TRACE(bits);
    TempDir dir;
    const std::string image = (dir.path() / "disk.img").string();
    MakeFatImage(image, kilobytes, bits);
    dir.Write("FILE.DAT", Pattern(5000, 3));
    ASSERT_EQ(Shell("mcopy -i " + Quote(image) + " " + Quote(dir.str() + "/FILE.DAT") + " ::/"), 0);
    const RawFatImage raw(image);
    EXPECT_EQ(raw.FatBits(), bits);
    const uint16_t first = raw.FirstCluster(raw.Entry("FILE    DAT"));
    uint16_t last = first;
    int clusters = 1;
    while (raw.Fat(last) >= 2 && raw.Fat(last) < (bits == 12 ? 0xFF8 : 0xFFF8)) {
      last = raw.Fat(last);
      ++clusters;
    }
    EXPECT_EQ(ShellOutput("mshowfat -i " + Quote(image) + " ::/FILE.DAT"),
              "::/FILE.DAT <" + std::to_string(first) + "-" + std::to_string(last) + ">\n");
    EXPECT_EQ(static_cast<uint32_t>(clusters),
              (5000 + raw.ClusterBytes() - 1) / raw.ClusterBytes());
    EXPECT_EQ(raw.Peek(raw.ClusterOffset(first), 16), Pattern(5000, 3).substr(0, 16));

    // Two neighbours, even and odd, set apart; the second copy alone.
    const uint16_t kEven = 100, kOdd = 101;
    raw.SetFat(kEven, 0x0ABC);
    raw.SetFat(kOdd, 0x0DEF);
    raw.SetFat(kEven, 0x0123, 1);
    EXPECT_EQ(raw.Fat(kEven), 0x0ABC);
    EXPECT_EQ(raw.Fat(kOdd), 0x0DEF);
    EXPECT_EQ(raw.Fat(kEven, 1), 0x0123);
    EXPECT_EQ(raw.Fat(kOdd, 1), 0x0DEF);
    EXPECT_EQ(raw.Fat(kEven - 1), 0);
    EXPECT_EQ(raw.Fat(kOdd + 1), 0);
  }
}

}  // namespace
}  // namespace kestrum::test
