// Images made by mkfs.fat and filled by mtools read back through our driver
// with the same names, sizes, attributes and bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "tests/support/fat_test_support.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

using machine::DirEntry;
using machine::DirListing;
namespace attr = machine::attr;

// Runs the FAT driver against volumes that other tools built, so its reading is never judged by
// its own writing. For each Format, the fixture makes a new image in a temporary folder before
// every test and fills it through the shell. One test then mounts the image and compares listings,
// file bytes, lookup errors and free space with what was put in. The other mounts it read-only and
// expects changes to be refused and the image to pass the file system check.
struct Format {
  const char* name;
  uint32_t kilobytes;
  int fatBits;
};

class FatReadTest : public ::testing::TestWithParam<Format> {
 protected:
  // A failed ASSERT in here keeps the test body from running, so no test reads a half-filled
  // image.
  void SetUp() override {
    image = (dir.path() / "disk.img").string();
    MakeFatImage(image, GetParam().kilobytes, GetParam().fatBits);
    const std::string img = "-i " + Quote(image) + " ";
    dir.Write("src/small.txt", "hello, world\r\n");
    // 100000 is no multiple of 512 (195 * 512 = 99840, 160 left over), so the file's last sector
    // is only partly used and a wrong end of file shows.
    dir.Write("src/big.bin", Pattern(100000, 7));
    dir.Write("src/inner.dat", Pattern(5000, 9));
    dir.Write("src/Long File Name.txt", "long");
    dir.Write("src/hidden.sys", "h");
    dir.Write("src/ro.txt", "r");
    // Only the folder is quoted here; the shell joins it with the name that follows into one word.
    // A name with spaces needs quotes of its own.
    const std::string src = Quote(dir.str() + "/src/");
    ASSERT_EQ(0, Shell("mmd " + img + "::/DEEP ::/DEEP/SUB ::/DEEP/SUB/INNER"));
    ASSERT_EQ(0, Shell("mcopy " + img + src + "small.txt " + src + "big.bin " + src +
                       "hidden.sys " + src + "ro.txt " + src + "'Long File Name.txt' ::/"));
    ASSERT_EQ(0, Shell("mcopy " + img + src + "inner.dat ::/DEEP/SUB/INNER/"));
    ASSERT_EQ(0, Shell("mattrib " + img + "+h ::/HIDDEN.SYS"));
    ASSERT_EQ(0, Shell("mattrib " + img + "+r ::/RO.TXT"));
  }

  // The match is exact, case included. The pointer goes into the listing's own entries, so the
  // listing must outlive it; null means no such name.
  static const DirEntry* Find(const DirListing& listing, const std::string& name) {
    for (const DirEntry& e : listing.entries) {
      if (e.name == name) return &e;
    }
    return nullptr;
  }

  TempDir dir;
  std::string image;
};

TEST_P(FatReadTest, ToolFilledImageReadsBack) {
  auto drive = MountFatImage(image);
  std::shared_ptr<const DirListing> root;
  ASSERT_EQ(0, drive->List("\\", root));

  // The label is listed as an entry of its own, and no long-name entry is a file.
  const DirEntry* label = Find(*root, "KESTRUMT.EST");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->attr, attr::kVolume);
  std::vector<std::string> names;
  for (const DirEntry& e : root->entries) names.push_back(e.name);
  // Seven is the label, DEEP and the five files copied to the root.
  ASSERT_EQ(names.size(), 7u) << ::testing::PrintToString(names);
  // rfind from position 0 tests for a prefix; the number after the tilde is left open because
  // mcopy picks it.
  auto longName = std::find_if(names.begin(), names.end(),
                               [](const std::string& n) { return n.rfind("LONGFI~", 0) == 0; });
  ASSERT_NE(longName, names.end());

  const DirEntry* big = Find(*root, "BIG.BIN");
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->size, 100000u);
  // Single bits are masked out because the tools may set others, such as archive.
  EXPECT_TRUE(Find(*root, "HIDDEN.SYS")->attr & attr::kHidden);
  EXPECT_TRUE(Find(*root, "RO.TXT")->attr & attr::kReadOnly);
  EXPECT_FALSE(Find(*root, "SMALL.TXT")->attr & (attr::kHidden | attr::kReadOnly));
  EXPECT_EQ(Find(*root, "DEEP")->attr & attr::kDirectory, attr::kDirectory);

  std::string bytes;
  ASSERT_EQ(0, ReadWhole(*drive, "\\BIG.BIN", bytes));
  EXPECT_EQ(bytes, Pattern(100000, 7));
  ASSERT_EQ(0, ReadWhole(*drive, "\\SMALL.TXT", bytes));
  EXPECT_EQ(bytes, "hello, world\r\n");
  ASSERT_EQ(0, ReadWhole(*drive, "\\" + *longName, bytes));
  EXPECT_EQ(bytes, "long");

  // Nested folders: "." and ".." first, then the entries.
  std::shared_ptr<const DirListing> inner;
  ASSERT_EQ(0, drive->List("\\DEEP\\SUB\\INNER", inner));
  ASSERT_EQ(inner->entries.size(), 3u);
  EXPECT_EQ(inner->entries[0].name, ".");
  EXPECT_EQ(inner->entries[1].name, "..");
  EXPECT_EQ(inner->entries[2].name, "INNER.DAT");
  ASSERT_EQ(0, ReadWhole(*drive, "\\DEEP\\SUB\\INNER\\INNER.DAT", bytes));
  EXPECT_EQ(bytes, Pattern(5000, 9));

  DirEntry entry;
  EXPECT_EQ(0, drive->Lookup("\\DEEP\\SUB", entry));
  EXPECT_EQ(entry.attr & attr::kDirectory, attr::kDirectory);
  // A missing last name is "file not found"; a missing folder before it, or a file listed as a
  // folder, is "path not found".
  EXPECT_EQ(machine::dos_error::kFileNotFound, drive->Lookup("\\DEEP\\NONE", entry));
  EXPECT_EQ(machine::dos_error::kPathNotFound, drive->Lookup("\\NONE\\X", entry));
  EXPECT_EQ(machine::dos_error::kPathNotFound, drive->List("\\BIG.BIN", inner));
  // The label is no file.
  EXPECT_EQ(machine::dos_error::kFileNotFound, drive->Lookup("\\KESTRUMT.EST", entry));

  // Free space agrees with mdir's count (on FAT32 in the larger units that
  // the answer's 16-bit counts need, rounded down).
  machine::DiskSpace space;
  ASSERT_EQ(0, drive->FreeSpace(space));
  const std::string mdir = ShellOutput("mdir -i " + Quote(image) + " ::/");
  std::smatch m;
  // mdir may group digits: "1 234 567 bytes free" becomes "1234567bytesfree". Line breaks stay, so
  // digits of the line above don't run into the number.
  const std::string flat = std::regex_replace(mdir, std::regex("[ ,]"), "");
  ASSERT_TRUE(std::regex_search(flat, m, std::regex("([0-9]+)bytesfree"))) << mdir;
  const int64_t unit = int64_t{space.sectorsPerCluster} * space.bytesPerSector;
  // Dividing and multiplying rounds down to whole units: with a unit of 4096, 10000 becomes 8192.
  EXPECT_EQ(space.FreeBytes(), std::stoll(m[1]) / unit * unit);
}

TEST_P(FatReadTest, ReadOnlyImageIsWriteProtected) {
  auto drive = MountFatImage(image, /*readOnly=*/true);
  EXPECT_TRUE(drive->IsWriteProtected());
  std::unique_ptr<machine::OpenFile> file;
  EXPECT_EQ(machine::dos_error::kWriteProtect, drive->Create("\\NEW.TXT", 0, file));
  // The file exists, so the error can only come from the protection.
  EXPECT_EQ(machine::dos_error::kWriteProtect, drive->Remove("\\SMALL.TXT"));
  EXPECT_EQ(machine::dos_error::kWriteProtect, drive->MakeDirectory("\\NEWDIR"));
  // Opening for writing succeeds even here; the refusal comes with the write.
  ASSERT_EQ(0, drive->Open("\\SMALL.TXT", machine::open_mode::kReadWrite, file));
  uint32_t done = 0;
  EXPECT_EQ(machine::dos_error::kWriteProtect,
            file->Write(reinterpret_cast<const uint8_t*>("x"), 1, done));
  EXPECT_EQ(0u, done);
  std::string report;
  EXPECT_TRUE(FsckClean(image, &report)) << report;
}

INSTANTIATE_TEST_SUITE_P(Formats, FatReadTest,
                         ::testing::Values(Format{"Fat12Diskette", 1440, 12},
                                           Format{"Fat16Partition", 16384, 16},
                                           Format{"Fat32Partition", 40960, 32}),
                         [](const ::testing::TestParamInfo<Format>& p) {
                           // Becomes part of the test's name, so it must be unique and hold only
                           // letters, digits and underscores.
                           return std::string(p.param.name);
                         });

}  // namespace
}  // namespace kestrum::test
