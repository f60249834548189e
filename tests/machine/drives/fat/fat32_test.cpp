// FAT32 volumes made by mkfs.fat and by mtools, read and written through our
// driver with fsck.fat and mtools as the judges: files whose first cluster
// needs the high word, the root directory growing as a chain, the top bits
// of FAT entries, the active FAT without mirroring, the FSInfo sector and the
// free space that INT 21h function 36h reports.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "machine/core/little_endian.h"
#include "machine/disk/image_device.h"
#include "machine/dos/disk_space.h"
#include "machine/drives/fat/fat_drive.h"
#include "tests/support/fat_test_support.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

namespace dos_error = machine::dos_error;
using machine::Le32;

constexpr uint32_t kHighHint = 70000;  // where allocation starts: above 65535

std::string Word(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

struct Maker {
  const char* name;
  const char* command;  // IMG: the image's path
};
void PrintTo(const Maker& maker, std::ostream* os) {
  *os << maker.name;
}

class Fat32Image : public ::testing::TestWithParam<Maker> {
 protected:
  void SetUp() override {
    image = (dir.path() / "disk.img").string();
    const std::string cmd =
        std::regex_replace(std::string(GetParam().command), std::regex("IMG"), Quote(image));
    ASSERT_EQ(0, Shell(cmd + " >/dev/null 2>&1")) << cmd;
    const std::string boot = PeekBytes(image, 0, 512);
    ASSERT_EQ(Le16(boot, 22), 0u) << "not a FAT32 image";
    fatStart = uint64_t{Le16(boot, 14)} * 512;
    fatBytes = uint64_t{Le32(boot, 0x24)} * 512;
    fsInfo = uint64_t{Le16(boot, 0x30)} * 512;
  }
  uint64_t FatAt(int copy, uint32_t cluster) const {
    return fatStart + copy * fatBytes + cluster * 4;
  }
  uint32_t Fat(int copy, uint32_t cluster) const {
    return Le32(PeekBytes(image, FatAt(copy, cluster), 4), 0);
  }
  void SetFat(int copy, uint32_t cluster, uint32_t value) const {
    PokeBytes(image, FatAt(copy, cluster), Word(value));
  }
  // FSInfo: free count at 488, next-free hint at 492.
  uint32_t FsInfo(size_t at) const { return Le32(PeekBytes(image, fsInfo + at, 4), 0); }
  void SetFsInfo(size_t at, uint32_t value) const { PokeBytes(image, fsInfo + at, Word(value)); }
  // The first cluster of a file as mtools sees it.
  uint32_t FirstCluster(const std::string& path) const {
    const std::string out = ShellOutput("mshowfat -i " + Quote(image) + " " + Quote("::" + path));
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("<([0-9]+)"))) return 0;
    return static_cast<uint32_t>(std::stoul(m[1]));
  }
  std::string Mtype(const std::string& path) const {
    return ShellOutput("mtype -i " + Quote(image) + " " + Quote("::" + path) + " 2>&1");
  }
  void ExpectClean() const {
    std::string report;
    EXPECT_TRUE(FsckClean(image, &report)) << report;
  }
  void Mcopy(const std::string& bytes, const std::string& to) {
    const std::string host = dir.Write("stage.bin", bytes).string();
    ASSERT_EQ(0, Shell("mcopy -o -i " + Quote(image) + " " + Quote(host) + " " + Quote("::" + to)));
  }

  TempDir dir;
  std::string image;
  uint64_t fatStart = 0, fatBytes = 0, fsInfo = 0;
};

// Files above cluster 65535: made by mtools and read by us, made by us and
// read by mtools, and every change of ours to them, each judged by fsck.fat.
TEST_P(Fat32Image, FilesAboveCluster65535) {
  ASSERT_EQ(0, Shell("mmd -i " + Quote(image) + " ::/DEEP"));
  SetFsInfo(492, kHighHint);
  const std::string theirs = Pattern(3000, 4);
  Mcopy(theirs, "/DEEP/THEIRS.BIN");
  ASSERT_GT(FirstCluster("/DEEP/THEIRS.BIN"), 65535u);

  auto drive = MountFatImage(image);
  std::string bytes;
  ASSERT_EQ(0, ReadWhole(*drive, "\\DEEP\\THEIRS.BIN", bytes));
  EXPECT_EQ(bytes, theirs);

  struct Step {
    const char* what;
    std::function<machine::DosResult()> act;
    const char* path;       // what mtools reads afterwards ("" for none)
    std::string wantBytes;  // its bytes
  };
  const std::string ours = Pattern(5000, 8);
  std::unique_ptr<machine::OpenFile> file;
  uint32_t position = 0, done = 0;
  const std::vector<Step> steps = {
      {"new file in the root", [&] { return WriteWhole(*drive, "\\OURS.BIN", ours); }, "/OURS.BIN",
       ours},
      {"new folder and a file in it",
       [&] {
         if (auto r = drive->MakeDirectory("\\HIGH")) return r;
         return WriteWhole(*drive, "\\HIGH\\IN.TXT", "inside");
       },
       "/HIGH/IN.TXT", "inside"},
      {"append to mtools' file",
       [&] {
         if (auto r = drive->Open("\\DEEP\\THEIRS.BIN", machine::open_mode::kWrite, file)) return r;
         file->Seek(0, machine::SeekOrigin::kEnd, position);
         file->Write(reinterpret_cast<const uint8_t*>("tail"), 4, done);
         return file->Close();
       },
       "/DEEP/THEIRS.BIN", theirs + "tail"},
      {"truncate it inside its first cluster",
       [&] {
         if (auto r = drive->Open("\\DEEP\\THEIRS.BIN", machine::open_mode::kWrite, file)) return r;
         file->Seek(100, machine::SeekOrigin::kStart, position);
         file->TruncateHere();
         return file->Close();
       },
       "/DEEP/THEIRS.BIN", theirs.substr(0, 100)},
      {"truncate by creating it again", [&] { return WriteWhole(*drive, "\\OURS.BIN", "again"); },
       "/OURS.BIN", "again"},
      {"attributes set and taken off",
       [&] {
         if (auto r = drive->SetAttributes("\\OURS.BIN", machine::attr::kHidden)) return r;
         const std::string attrs = ShellOutput("mattrib -i " + Quote(image) + " ::/OURS.BIN");
         if (attrs.find('H') == std::string::npos) return machine::DosResult{1};
         return drive->SetAttributes("\\OURS.BIN", 0);
       },
       "/OURS.BIN", "again"},
      {"rename within its folder",
       [&] { return drive->Rename("\\DEEP\\THEIRS.BIN", "\\DEEP\\T.KRX"); }, "/DEEP/T.KRX",
       theirs.substr(0, 100)},
      {"move to another folder", [&] { return drive->Rename("\\DEEP\\T.KRX", "\\HIGH\\T.KRX"); },
       "/HIGH/T.KRX", theirs.substr(0, 100)},
      {"delete", [&] { return drive->Remove("\\HIGH\\T.KRX"); }, "", ""},
      {"delete a file, then its folder",
       [&] {
         if (auto r = drive->Remove("\\HIGH\\IN.TXT")) return r;
         return drive->RemoveDirectory("\\HIGH");
       },
       "", ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_EQ(0, step.act());
    ExpectClean();
    if (*step.path) {
      EXPECT_EQ(Mtype(step.path), step.wantBytes);
      EXPECT_GT(FirstCluster(step.path), 65535u);
    }
  }
  // What we wrote reads the same through a fresh mount.
  drive = MountFatImage(image);
  ASSERT_EQ(0, ReadWhole(*drive, "\\OURS.BIN", bytes));
  EXPECT_EQ(bytes, "again");
}

// The root directory is a chain that grows: far more entries than one
// cluster holds, listed by mtools and by a fresh mount.
TEST_P(Fat32Image, RootDirectoryGrows) {
  auto drive = MountFatImage(image);
  constexpr int kFiles = 70;  // 16 entries a cluster of 512 bytes
  for (int i = 0; i < kFiles; ++i) {
    ASSERT_EQ(0, WriteWhole(*drive, "\\F" + std::to_string(i) + ".TXT", std::to_string(i)));
  }
  ExpectClean();
  EXPECT_EQ(Mtype("/F69.TXT"), "69");
  const std::regex name("F[0-9]+\\.TXT");
  const auto count = [&name](const std::string& text) {
    return std::distance(std::sregex_iterator(text.begin(), text.end(), name),
                         std::sregex_iterator());
  };
  const std::string listing = ShellOutput("mdir -b -i " + Quote(image) + " ::/");
  EXPECT_EQ(count(listing), kFiles) << listing;
  drive = MountFatImage(image);
  EXPECT_EQ(count(ListingText(*drive, "\\")), kFiles);
}

// The free count and hint of FSInfo are never left wrong: a read-only
// mount leaves them, the first change sets them to unknown (also when
// another system left them wrong), and free space is counted, not taken
// from them.
TEST_P(Fat32Image, FsInfoIsNeverLeftWrong) {
  Mcopy("abc", "/OLD.TXT");
  const uint32_t exact = FsInfo(488);
  SetFsInfo(488, 1234);  // wrong, as another system's crash leaves it
  {
    std::string report;
    ASSERT_FALSE(FsckClean(image, &report)) << report;
  }
  auto drive = MountFatImage(image);
  machine::DiskSpace space;
  ASSERT_EQ(0, drive->FreeSpace(space));
  // In the answer's units (two sectors on this volume), rounded down.
  const int64_t unit = int64_t{space.sectorsPerCluster} * space.bytesPerSector;
  EXPECT_EQ(space.FreeBytes(), int64_t{exact} * 512 / unit * unit);
  std::string bytes;
  ASSERT_EQ(dos_error::kFileNotFound, ReadWhole(*drive, "\\NONE.TXT", bytes));
  std::unique_ptr<machine::OpenFile> file;
  ASSERT_EQ(0, drive->Open("\\OLD.TXT", machine::open_mode::kWrite, file));
  ASSERT_EQ(0, file->Close());
  EXPECT_EQ(FsInfo(488), 1234u) << "a run that changes nothing writes nothing";

  // The first change writes bytes into the middle of a sector.
  uint32_t position = 0, done = 0;
  ASSERT_EQ(0, drive->Open("\\OLD.TXT", machine::open_mode::kWrite, file));
  ASSERT_EQ(0, file->Seek(0, machine::SeekOrigin::kEnd, position));
  ASSERT_EQ(0, file->Write(reinterpret_cast<const uint8_t*>("def"), 3, done));
  EXPECT_EQ(FsInfo(488), 0xFFFFFFFFu);
  EXPECT_EQ(FsInfo(492), 0xFFFFFFFFu);
  ASSERT_EQ(0, file->Close());
  EXPECT_EQ(Mtype("/OLD.TXT"), "abcdef");
  ASSERT_EQ(0, WriteWhole(*drive, "\\NEW.TXT", "new"));
  ExpectClean();
  ASSERT_EQ(0, drive->FreeSpace(space));
  EXPECT_EQ(space.FreeBytes(), int64_t{exact - 1} * 512 / unit * unit);
}

// The top 4 bits of an entry are not the entry's: they are read past and
// kept on every write.
TEST_P(Fat32Image, TopBitsOfEntriesAreKept) {
  Mcopy(Pattern(1500, 2), "/A.BIN");  // three clusters
  const uint32_t first = FirstCluster("/A.BIN");
  for (int copy : {0, 1}) {
    for (uint32_t c = first; c < first + 2; ++c) SetFat(copy, c, Fat(copy, c) | 0x30000000);
    SetFat(copy, first + 10, 0xA0000000);  // free, with its top bits set
  }
  SetFsInfo(492, first + 10);
  auto drive = MountFatImage(image);
  std::string bytes;
  ASSERT_EQ(0, ReadWhole(*drive, "\\A.BIN", bytes));
  EXPECT_EQ(bytes, Pattern(1500, 2));
  // The free cluster with top bits is taken by the next file.
  ASSERT_EQ(0, WriteWhole(*drive, "\\B.BIN", "b"));
  EXPECT_EQ(FirstCluster("/B.BIN"), first + 10);

  // Cut to one cluster: its entry becomes the end of the chain, top bits kept.
  std::unique_ptr<machine::OpenFile> file;
  uint32_t position = 0;
  ASSERT_EQ(0, drive->Open("\\A.BIN", machine::open_mode::kWrite, file));
  ASSERT_EQ(0, file->Seek(10, machine::SeekOrigin::kStart, position));
  ASSERT_EQ(0, file->TruncateHere());
  ASSERT_EQ(0, file->Close());
  for (int copy : {0, 1}) {
    SCOPED_TRACE(copy);
    EXPECT_EQ(Fat(copy, first), 0x3FFFFFFFu);
    EXPECT_EQ(Fat(copy, first + 1), 0x30000000u);
    EXPECT_EQ(Fat(copy, first + 10), 0xAFFFFFFFu);
  }
  EXPECT_EQ(Mtype("/A.BIN"), Pattern(1500, 2).substr(0, 10));
  ExpectClean();
}

// With mirroring off only the active FAT is read and written; mtools, which
// follows the active FAT too, reads what we wrote.
TEST_P(Fat32Image, MirroringOffUsesTheActiveFatOnly) {
  Mcopy("abc", "/A.TXT");
  const uint32_t first = FirstCluster("/A.TXT");
  PokeBytes(image, 0x28, std::string("\x81\x00", 2));  // copy 1 active, no mirroring
  SetFat(0, first, 0);  // copy 0 no longer holds A.TXT: it is not the one read
  const std::string copy0 = PeekBytes(image, fatStart, fatBytes);
  auto drive = MountFatImage(image);
  std::string bytes;
  ASSERT_EQ(0, ReadWhole(*drive, "\\A.TXT", bytes));
  EXPECT_EQ(bytes, "abc");
  ASSERT_EQ(0, WriteWhole(*drive, "\\B.TXT", Pattern(2000, 3)));
  ASSERT_EQ(0, drive->Remove("\\A.TXT"));
  EXPECT_EQ(PeekBytes(image, fatStart, fatBytes), copy0) << "the inactive copy was written";
  EXPECT_EQ(Mtype("/B.TXT"), Pattern(2000, 3));
  EXPECT_EQ(Fat(1, first), 0u);
  drive = MountFatImage(image);
  ASSERT_EQ(0, ReadWhole(*drive, "\\B.TXT", bytes));
  EXPECT_EQ(bytes, Pattern(2000, 3));
}

// What a cut-off run leaves on FAT32 is put right with the first change, as
// on FAT12/FAT16: a cluster that no entry reaches, a chain longer than its
// file, a second FAT behind the first, and the FSInfo count gone stale.
TEST_P(Fat32Image, LeftoversOfACutOffRunArePutRight) {
  Mcopy(Pattern(700, 5), "/A.BIN");  // two clusters
  const uint32_t first = FirstCluster("/A.BIN");
  const uint32_t extra = first + 20, lost = first + 21, ahead = first + 22;
  for (int copy : {0, 1}) {
    SetFat(copy, first + 1, extra);
    SetFat(copy, extra, 0x0FFFFFFF);
    SetFat(copy, lost, 0x0FFFFFFF);
  }
  SetFat(0, ahead, 0x0FFFFFFF);
  SetFsInfo(488, FsInfo(488) - 1);
  {
    std::string report;
    ASSERT_FALSE(FsckClean(image, &report)) << report;
  }
  auto drive = MountFatImage(image);
  ASSERT_EQ(0, drive->MakeDirectory("\\NEW"));
  ExpectClean();
  for (const uint32_t c : {extra, lost, ahead}) {
    EXPECT_EQ(Fat(0, c), 0u) << c;
    EXPECT_EQ(Fat(1, c), 0u) << c;
  }
  EXPECT_EQ(Mtype("/A.BIN"), Pattern(700, 5));
}

INSTANTIATE_TEST_SUITE_P(
    Makers, Fat32Image,
    ::testing::Values(Maker{"MkfsFat", "mkfs.fat -C -F 32 -n KESTRUM32 IMG 40960"},
                      Maker{"Mformat",
                            "truncate -s 40M IMG && mformat -i "
                            "IMG -F -v KESTRUM32 ::"}),
    [](const ::testing::TestParamInfo<Maker>& p) { return std::string(p.param.name); });

// An image whose sectors `bad` cannot be read.
class UnreadableSectors : public machine::SectorDevice {
 public:
  UnreadableSectors(const std::string& image, std::vector<uint64_t> bad)
      : inner_(std::make_shared<machine::ImageFile>(image, false)), bad_(std::move(bad)) {}
  uint64_t SectorCount() const override { return inner_.SectorCount(); }
  bool IsWriteProtected() const override { return inner_.IsWriteProtected(); }
  machine::SectorStatus Read(uint64_t first, uint32_t count, uint8_t* out) override {
    for (const uint64_t b : bad_) {
      if (b >= first && b < first + count) return machine::SectorStatus::kIoError;
    }
    return inner_.Read(first, count, out);
  }
  machine::SectorStatus Write(uint64_t first, uint32_t count, const uint8_t* in) override {
    return inner_.Write(first, count, in);
  }

 private:
  machine::ImageDevice inner_;
  std::vector<uint64_t> bad_;
};

// A FAT page that cannot be read is a read fault for the files it holds,
// not damage: the rest of the volume is read and written as before.
TEST(Fat32ReadFailure, AnUnreadableFatPageIsAReadFault) {
  TempDir dir;
  const std::string image = (dir.path() / "disk.img").string();
  MakeFatImage(image, 40960, 32);
  const std::string boot = PeekBytes(image, 0, 512);
  const uint64_t fatStart = Le16(boot, 14), fatSectors = Le32(boot, 0x24);
  const uint64_t fsInfo = uint64_t{Le16(boot, 0x30)} * 512;
  PokeBytes(image, fsInfo + 492, Word(kHighHint));
  const std::string host = dir.Write("a.txt", "far away").string();
  ASSERT_EQ(0, Shell("mcopy -i " + Quote(image) + " " + Quote(host) + " ::/A.TXT"));
  PokeBytes(image, fsInfo + 492, Word(3));  // our own file goes low
  // Both copies of the FAT sector that holds A.TXT's entry.
  const uint64_t sector = kHighHint * 4 / 512;
  std::string why;
  auto drive = machine::MakeFatDrive(
      std::make_shared<UnreadableSectors>(
          image, std::vector<uint64_t>{fatStart + sector, fatStart + fatSectors + sector}),
      {}, why);
  ASSERT_TRUE(drive) << why;
  std::string bytes;
  EXPECT_EQ(dos_error::kReadFault, ReadWhole(*drive, "\\A.TXT", bytes));
  ASSERT_EQ(0, WriteWhole(*drive, "\\B.TXT", "near"));
  ASSERT_EQ(0, ReadWhole(*drive, "\\B.TXT", bytes));
  EXPECT_EQ(bytes, "near");
  drive.reset();
  EXPECT_EQ(ShellOutput("mtype -i " + Quote(image) + " ::/B.TXT"), "near");
  EXPECT_EQ(ShellOutput("mtype -i " + Quote(image) + " ::/A.TXT"), "far away");
  std::string report;
  EXPECT_TRUE(FsckClean(image, &report)) << report;
}

// Sectors of 4096 bytes (one a cluster): read, written and grown as with 512.
TEST(Fat32SectorSize, FourKilobyteSectors) {
  TempDir dir;
  const std::string image = (dir.path() / "disk.img").string();
  ASSERT_EQ(0, Shell("truncate -s 300M " + Quote(image) + " && mkfs.fat -F 32 -S 4096 -s 1 " +
                     Quote(image) + " >/dev/null 2>&1"));
  const std::string host = dir.Write("h.txt", "theirs").string();
  ASSERT_EQ(0, Shell("mmd -i " + Quote(image) + " ::/D && mcopy -i " + Quote(image) + " " +
                     Quote(host) + " ::/D/H.TXT"));
  auto drive = MountFatImage(image);
  std::string bytes;
  ASSERT_EQ(0, ReadWhole(*drive, "\\D\\H.TXT", bytes));
  EXPECT_EQ(bytes, "theirs");
  ASSERT_EQ(0, drive->MakeDirectory("\\NEW"));
  ASSERT_EQ(0, WriteWhole(*drive, "\\NEW\\BIG.BIN", Pattern(100000, 3)));
  constexpr int kFiles = 200;  // 128 entries a cluster: the root grows
  for (int i = 0; i < kFiles; ++i) {
    ASSERT_EQ(0, WriteWhole(*drive, "\\F" + std::to_string(i) + ".TXT", std::to_string(i)));
  }
  ASSERT_EQ(0, drive->Remove("\\F7.TXT"));
  drive.reset();
  std::string report;
  EXPECT_TRUE(FsckClean(image, &report)) << report;
  EXPECT_EQ(ShellOutput("mtype -i " + Quote(image) + " ::/NEW/BIG.BIN"), Pattern(100000, 3));
  EXPECT_EQ(ShellOutput("mtype -i " + Quote(image) + " ::/F199.TXT"), "199");
  const std::string listing = ShellOutput("mdir -b -i " + Quote(image) + " ::/");
  const std::regex name("F[0-9]+\\.TXT");
  EXPECT_EQ(std::distance(std::sregex_iterator(listing.begin(), listing.end(), name),
                          std::sregex_iterator()),
            kFiles - 1);
}

// INT 21h function 36h on a FAT32 volume larger than 2 GB: the counts fit
// their 16 bits by the cap DOS has, never by cutting a count short.
TEST(Fat32FreeSpace, CappedAsDosCapsIt) {
  TempDir dir;
  const std::string image = (dir.path() / "big.img").string();
  ASSERT_EQ(0, Shell("truncate -s 3G " + Quote(image) + " && mkfs.fat -F 32 -s 8 " + Quote(image) +
                     " >/dev/null 2>&1"));
  auto drive = MountFatImage(image);
  machine::DiskSpace space;
  ASSERT_EQ(0, drive->FreeSpace(space));
  EXPECT_EQ(space.FreeBytes(), 2147450880);
  EXPECT_EQ(int64_t{space.sectorsPerCluster} * space.bytesPerSector * space.totalClusters,
            2147450880);
  ASSERT_EQ(0, WriteWhole(*drive, "\\A.TXT", "a"));
  ASSERT_EQ(0, drive->FreeSpace(space));
  EXPECT_EQ(space.FreeBytes(), 2147450880);
}

}  // namespace
}  // namespace kestrum::test
