// What our driver writes keeps the image clean for fsck.fat and reads back
// through mtools.
#include <gtest/gtest.h>

#include "tests/support/fat_test_support.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

namespace attr = machine::attr;
namespace dos_error = machine::dos_error;

// Changes a fresh FAT image through the driver, then judges the image file from outside, with
// mtools for content and fsck for structure. The test parameter is the FAT width, which also picks
// the image size. The drive stays mounted while the tools read the file, so the checks pass only
// if a change has reached the image by the time the call that made it, or the file's Close, has
// returned.
class FatWriteTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    image = (dir.path() / "disk.img").string();
    // Sizes are in kilobytes and must suit the width, since a FAT volume's type follows from its
    // cluster count: 40960 KB is 81920 sectors of 512 bytes, enough at one per cluster for the
    // 65525 clusters FAT32 starts at.
    MakeFatImage(image, GetParam() == 12 ? 1440 : GetParam() == 16 ? 16384 : 40960, GetParam());
    drive = MountFatImage(image);
  }
  std::string Mtype(const std::string& path) {
    // Error output is joined to the content, so a failed mtype shows its own message in the
    // comparison.
    return ShellOutput("mtype -i " + Quote(image) + " " + Quote("::" + path) + " 2>&1");
  }
  std::string Mdir(const std::string& path) {
    return ShellOutput("mdir -a -i " + Quote(image) + " " + Quote("::" + path) + " 2>&1");
  }
  void ExpectClean() {
    std::string report;
    EXPECT_TRUE(FsckClean(image, &report)) << report;
  }

  TempDir dir;
  std::string image;
  std::unique_ptr<machine::Drive> drive;
};

TEST_P(FatWriteTest, CreateAppendTruncateReadBackThroughMtools) {
  ASSERT_EQ(0, drive->MakeDirectory("\\REPORTS"));
  ASSERT_EQ(0, drive->MakeDirectory("\\REPORTS\\OLD"));
  const std::string big = Pattern(70000, 3);
  ASSERT_EQ(0, WriteWhole(*drive, "\\REPORTS\\BIG.DAT", big));
  ASSERT_EQ(0, WriteWhole(*drive, "\\HALDOR.RPT", "first line\r\n"));
  ExpectClean();

  // Append as the report does: open, seek to the end, write, close.
  std::unique_ptr<machine::OpenFile> file;
  ASSERT_EQ(0, drive->Open("\\HALDOR.RPT", machine::open_mode::kWrite, file));
  uint32_t position = 0, done = 0;
  ASSERT_EQ(0, file->Seek(0, machine::SeekOrigin::kEnd, position));
  // Ten characters of "first line" plus CR and LF; the eight bytes written next must land after
  // them.
  EXPECT_EQ(position, 12u);
  ASSERT_EQ(0, file->Write(reinterpret_cast<const uint8_t*>("second\r\n"), 8, done));
  ASSERT_EQ(0, file->Close());
  EXPECT_EQ(Mtype("/HALDOR.RPT"), "first line\r\nsecond\r\n");
  EXPECT_EQ(Mtype("/REPORTS/BIG.DAT"), big);

  // Cut the big file in the middle of a cluster, then to nothing; a write
  // past the end fills the gap with zeros.
  ASSERT_EQ(0, drive->Open("\\REPORTS\\BIG.DAT", machine::open_mode::kReadWrite, file));
  ASSERT_EQ(0, file->Seek(1000, machine::SeekOrigin::kStart, position));
  ASSERT_EQ(0, file->TruncateHere());
  ASSERT_EQ(0, file->Close());
  EXPECT_EQ(Mtype("/REPORTS/BIG.DAT"), big.substr(0, 1000));
  ExpectClean();
  ASSERT_EQ(0, drive->Create("\\REPORTS\\BIG.DAT", 0, file));  // truncates
  // The file is empty here, so bytes 0 to 4999 are the gap. Its clusters may be ones just freed,
  // still holding the old pattern, so lengthening the chain without writing zeros would show. The
  // size becomes 5003, which the listing is searched for below.
  ASSERT_EQ(0, file->Seek(5000, machine::SeekOrigin::kStart, position));
  ASSERT_EQ(0, file->Write(reinterpret_cast<const uint8_t*>("end"), 3, done));
  ASSERT_EQ(0, file->Close());
  EXPECT_EQ(Mtype("/REPORTS/BIG.DAT"), std::string(5000, '\0') + "end");
  ExpectClean();

  const std::string listing = Mdir("/REPORTS");
  EXPECT_NE(listing.find("OLD"), std::string::npos) << listing;
  EXPECT_NE(listing.find("5003"), std::string::npos) << listing;
}

TEST_P(FatWriteTest, RenameDeleteAndAttributesKeepLongNamesConsistent) {
  dir.Write("src/A Long Name.com", "abc");
  dir.Write("src/other long name.txt", "xyz");
  ASSERT_EQ(0, Shell("mmd -i " + Quote(image) + " ::/SUB"));
  ASSERT_EQ(0, Shell("mcopy -i " + Quote(image) + " " + Quote(dir.str() + "/src/A Long Name.com") +
                     " " + Quote(dir.str() + "/src/other long name.txt") + " ::/"));
  drive = MountFatImage(image);  // the tools changed the image under us
  std::shared_ptr<const machine::DirListing> root;
  ASSERT_EQ(0, drive->List("\\", root));
  std::string alias, other;
  for (const auto& e : root->entries) {
    // Only the part up to the tilde is compared: six letters of the long name, upper case and
    // without spaces. The number after it is left to mtools.
    if (e.name.rfind("ALONGN~", 0) == 0) alias = e.name;
    if (e.name.rfind("OTHERL~", 0) == 0) other = e.name;
  }
  ASSERT_FALSE(alias.empty());
  ASSERT_FALSE(other.empty());

  // Long-name entries carry a checksum of their short name, so a rename that left the old ones
  // behind would leave orphans in the directory.
  ASSERT_EQ(0, drive->Rename("\\" + alias, "\\INFECTED.KRX"));    // same directory
  ASSERT_EQ(0, drive->Rename("\\" + other, "\\SUB\\MOVED.TXT"));  // across directories
  ExpectClean();
  EXPECT_EQ(Mtype("/INFECTED.KRX"), "abc");
  EXPECT_EQ(Mtype("/SUB/MOVED.TXT"), "xyz");
  EXPECT_EQ(dos_error::kAccessDenied, drive->Rename("\\INFECTED.KRX", "\\SUB\\MOVED.TXT"));
  EXPECT_EQ(dos_error::kFileNotFound, drive->Rename("\\NONE.TXT", "\\X.TXT"));

  ASSERT_EQ(0, drive->SetAttributes("\\INFECTED.KRX", attr::kReadOnly | attr::kHidden));
  machine::DirEntry entry;
  ASSERT_EQ(0, drive->Lookup("\\INFECTED.KRX", entry));
  // An exact match: the new attributes replace the old set, so an archive bit left over would fail
  // here.
  EXPECT_EQ(entry.attr, attr::kReadOnly | attr::kHidden);
  EXPECT_EQ(dos_error::kAccessDenied, drive->Remove("\\INFECTED.KRX"));
  EXPECT_EQ(dos_error::kAccessDenied, drive->SetAttributes("\\INFECTED.KRX", attr::kVolume));
  const std::string attrs = ShellOutput("mattrib -i " + Quote(image) + " ::/INFECTED.KRX");
  EXPECT_NE(attrs.find("R"), std::string::npos) << attrs;
  EXPECT_NE(attrs.find("H"), std::string::npos) << attrs;
  ASSERT_EQ(0, drive->SetAttributes("\\INFECTED.KRX", 0));
  ASSERT_EQ(0, drive->Remove("\\INFECTED.KRX"));
  ASSERT_EQ(0, drive->Remove("\\SUB\\MOVED.TXT"));
  EXPECT_EQ(dos_error::kFileNotFound, drive->Remove("\\SUB\\MOVED.TXT"));
  ExpectClean();

  // Directories: refused while not empty or when they are files, then gone.
  ASSERT_EQ(0, WriteWhole(*drive, "\\SUB\\KEEP.TXT", "k"));
  EXPECT_EQ(dos_error::kAccessDenied, drive->RemoveDirectory("\\SUB"));
  EXPECT_EQ(dos_error::kAccessDenied, drive->MakeDirectory("\\SUB"));
  ASSERT_EQ(0, drive->Remove("\\SUB\\KEEP.TXT"));
  ASSERT_EQ(0, drive->RemoveDirectory("\\SUB"));
  EXPECT_EQ(dos_error::kPathNotFound, drive->RemoveDirectory("\\SUB"));
  ExpectClean();

  machine::DiskSpace before, after;
  ASSERT_EQ(0, drive->FreeSpace(before));
  ASSERT_EQ(0, WriteWhole(*drive, "\\NEW.BIN", Pattern(20000, 1)));
  ASSERT_EQ(0, drive->FreeSpace(after));
  const int64_t clusterBytes = int64_t{before.sectorsPerCluster} * before.bytesPerSector;
  // Space goes in whole clusters: at 512 bytes each, 20000 bytes take 40, or 20480 bytes. The new
  // entry must fit in the root as it stands, for a FAT32 root that grew would take a cluster too.
  EXPECT_EQ(before.FreeBytes() - after.FreeBytes(),
            (20000 + clusterBytes - 1) / clusterBytes * clusterBytes);
}

// One format is enough to fill.
class FatFullDiskTest : public FatWriteTest {};

TEST_P(FatFullDiskTest, FullDiskGivesShortWriteAndStaysClean) {
  std::unique_ptr<machine::OpenFile> file;
  ASSERT_EQ(0, drive->Create("\\FILL.BIN", 0, file));
  const std::string chunk = Pattern(65536, 5);
  uint64_t total = 0;
  // Forty chunks are more than the image holds, so the end is always met: 22 chunks are 1441792
  // bytes, 23 are 1507328, and the image has 1474560. A full disk shows as success with a small
  // count.
  for (int i = 0; i < 40; ++i) {
    uint32_t done = 0;
    ASSERT_EQ(0, file->Write(reinterpret_cast<const uint8_t*>(chunk.data()), 65536, done));
    total += done;
    if (done < 65536) break;
  }
  ASSERT_EQ(0, file->Close());
  machine::DiskSpace space;
  ASSERT_EQ(0, drive->FreeSpace(space));
  EXPECT_EQ(space.freeClusters, 0);
  EXPECT_LT(total, 1474560u);
  ExpectClean();
  // The root directory fills at 224 entries: the next create is refused.
  for (int i = 0; i < 300; ++i) {
    const machine::DosResult r = drive->Create("\\F" + std::to_string(i) + ".TXT", 0, file);
    if (r != 0) {
      EXPECT_EQ(r, dos_error::kAccessDenied);
      // Empty files need no cluster, so only the root's room limits them. FILL.BIN has one entry,
      // leaving at most F0 to F222; a refusal near the start would have another cause.
      EXPECT_GT(i, 200);
      break;
    }
    file->Close();
  }
  ExpectClean();
}

// A fixture class of its own lets this test run on FAT12 alone, while those of FatWriteTest run on
// all three widths.
INSTANTIATE_TEST_SUITE_P(Fat, FatFullDiskTest, ::testing::Values(12));
INSTANTIATE_TEST_SUITE_P(Fat, FatWriteTest, ::testing::Values(12, 16, 32),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return "Fat" + std::to_string(p.param);
                         });

}  // namespace
}  // namespace kestrum::test
