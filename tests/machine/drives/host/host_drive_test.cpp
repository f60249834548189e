/*
 * Checks a host folder seen as a DOS drive: names, attributes, stamps, file handles, error codes
 * and free space. Most tests prepare files directly on the host, act through DOS paths, and
 * compare what the drive reports with what the host holds. Several list or look up a path first
 * and then change the folder, so that an answer the drive kept from before would show up as a
 * wrong result. The space table needs no drive and tests the cluster arithmetic alone.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "machine/core/host_error.h"
#include "machine/dos/disk_space.h"
#include "tests/machine/drives/host/host_drive_fixture.h"

namespace kestrum::test {
namespace {

namespace attr = machine::attr;
namespace err = machine::dos_error;
using Strings = std::vector<std::string>;

// Both a missing path and a plain file must make the constructor function throw; a return without
// an exception is recorded as a failure, and the loop goes on to the next path.
TEST_F(HostDriveTest, MakeHostDriveNeedsAnExistingDirectory) {
  dir.Write("plain.txt", "x");
  for (const std::string& path : {dir.str() + "/missing", dir.str() + "/plain.txt"}) {
    try {
      machine::MakeHostDrive(path, {});
      ADD_FAILURE() << path;
    } catch (const machine::HostError& e) {
      EXPECT_EQ(e.status(), 66) << path;
    }
  }
}

TEST_F(HostDriveTest, ListsDosNamesInTheSameOrderOnEveryInstance) {
  dir.Write("readme.txt", "lower");
  dir.Write("README.TXT", "upper");
  dir.Write("long file name.txt", "long");
  dir.Write("con", "device name");
  dir.Write("sub/x.com", "x");
  dir.Mkdir("test [x]");

  const Strings root = Names("\\");
  // A name that already fits DOS keeps it, so README.TXT wins over readme.txt, which becomes
  // README~1.TXT. Spaces and brackets are dropped and the stem is cut to six characters before the
  // ~1, as in LONGFI~1; con gets an alias because the plain name is a device. The order is that of
  // the host names by byte, where capitals sort before small letters.
  EXPECT_EQ(root,
            (Strings{"README.TXT", "CON~1", "LONGFI~1.TXT", "README~1.TXT", "SUB", "TESTX~1"}));
  // A second drive on the same folder must hand out the same aliases, so they may not depend on
  // what an instance was asked before.
  EXPECT_EQ(Names(*NewDrive(), "\\"), root);
  EXPECT_EQ(Names("\\SUB"), (Strings{".", "..", "X.COM"}));
  EXPECT_EQ(Names("\\TESTX~1"), (Strings{".", ".."}));

  EXPECT_EQ(ReadDos("\\README.TXT"), "upper");
  EXPECT_EQ(ReadDos("\\README~1.TXT"), "lower");
  EXPECT_EQ(ReadDos("\\CON~1"), "device name");
  EXPECT_EQ(ReadDos("\\SUB\\X.COM"), "x");
}

TEST_F(HostDriveTest, EntriesCarryAttributesSizeAndLocalStamp) {
  const auto file = dir.Write("data.bin", std::string(1234, 'd'));
  // Before 1980 DOS has no date: the stamp clamps to its first day. (Set
  // before the folder is first listed: a held listing is trusted for a
  // file whose folder has not changed since.)
  const auto early = dir.Write("early.bin", "e");
  // 365 days after the epoch is 1 January 1971, well before the first DOS year. UTIME_OMIT leaves
  // the access time alone.
  const struct timespec old[2] = {{0, UTIME_OMIT}, {86400 * 365, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, early.c_str(), old, 0), 0);
  dir.Mkdir("folder");
  // tm counts years from 1900 and months from 0, so 6 is July. With tm_isdst at -1 mktime works
  // out daylight saving itself, and the stamp is 13:45:30 local time in whatever zone the test
  // runs.
  struct tm when {};
  when.tm_year = 1994 - 1900;
  when.tm_mon = 6;
  when.tm_mday = 15;
  when.tm_hour = 13;
  when.tm_min = 45;
  when.tm_sec = 30;
  when.tm_isdst = -1;
  const struct timespec times[2] = {{0, UTIME_OMIT}, {mktime(&when), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

  const auto e = LookupOk("\\DATA.BIN");
  EXPECT_EQ(e.name, "DATA.BIN");
  EXPECT_EQ(e.size, 1234u);
  EXPECT_EQ(e.attr, attr::kArchive);
  // The date word packs years since 1980, month and day: 14 << 9 | 7 << 5 | 15 is 7407. The time
  // word keeps seconds in steps of two, so 30 seconds are stored as 15.
  EXPECT_EQ(e.date, ((1994 - 1980) << 9) | (7 << 5) | 15);
  EXPECT_EQ(e.time, (13 << 11) | (45 << 5) | 15);
  EXPECT_EQ(LookupOk("\\FOLDER").attr, attr::kDirectory);
  EXPECT_EQ(LookupOk("\\").attr, attr::kDirectory);
  EXPECT_EQ(LookupOk("\\EARLY.BIN").date, (0 << 9) | (1 << 5) | 1);
}

TEST_F(HostDriveTest, FilesReadWriteSeekTruncateAndKeepTheStampSetForClose) {
  std::unique_ptr<machine::OpenFile> f;
  ASSERT_EQ(drive().Create("\\NEW.DAT", 0, f), 0);
  uint32_t n = 0;
  const std::string text = "Hello, DOS world";
  ASSERT_EQ(f->Write(reinterpret_cast<const uint8_t*>(text.data()), 16, n), 0);
  EXPECT_EQ(n, 16u);
  EXPECT_EQ(f->Size(), 16u);
  uint32_t pos = 0;
  // Five back from the end of 16 bytes is 11, and the truncate there leaves "Hello, DOS " with its
  // trailing space.
  ASSERT_EQ(f->Seek(-5, machine::SeekOrigin::kEnd, pos), 0);
  EXPECT_EQ(pos, 11u);
  ASSERT_EQ(f->TruncateHere(), 0);
  EXPECT_EQ(f->Size(), 11u);
  ASSERT_EQ(f->Seek(7, machine::SeekOrigin::kStart, pos), 0);
  uint8_t buf[16] = {};
  // A read that meets the end of the file is no error: 16 bytes are asked for from position 7 of
  // 11, and n comes back as 4.
  ASSERT_EQ(f->Read(buf, 16, n), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "DOS ");
  // 10:20:10 on 9 March 2000. The seconds are even, so the stamp survives the two-second steps
  // unchanged.
  const uint16_t dosTime = (10 << 11) | (20 << 5) | 5, dosDate = (20 << 9) | (3 << 5) | 9;
  // The handle has written before this, so the close must not replace the requested stamp with the
  // time of the write.
  ASSERT_EQ(f->SetTime(dosTime, dosDate), 0);
  ASSERT_EQ(f->Close(), 0);

  EXPECT_EQ(dir.Read("NEW.DAT"), "Hello, DOS ");
  const auto e = LookupOk("\\NEW.DAT");
  EXPECT_EQ(e.time, dosTime);
  EXPECT_EQ(e.date, dosDate);
  EXPECT_EQ(Names("\\"), (Strings{"NEW.DAT"}));

  // Create on an existing file truncates it.
  ASSERT_EQ(CreateDos("\\NEW.DAT", "x"), 0);
  EXPECT_EQ(dir.Read("NEW.DAT"), "x");
  // A read-only handle does not write.
  ASSERT_EQ(drive().Open("\\NEW.DAT", machine::open_mode::kRead, f), 0);
  EXPECT_EQ(f->Write(buf, 1, n), err::kAccessDenied);
  f->Close();
}

TEST_F(HostDriveTest, RemoveAndMissingNames) {
  dir.Write("a.txt", "a");
  dir.Write("sub/b.txt", "b");
  EXPECT_EQ(drive().Remove("\\A.TXT"), 0);
  EXPECT_FALSE(dir.Exists("a.txt"));
  // The error tells which part of the path is missing: the last name gives file not found, a
  // folder on the way gives path not found. A file used as a folder, as in B.TXT\C below, counts
  // as a missing path.
  EXPECT_EQ(drive().Remove("\\A.TXT"), err::kFileNotFound);
  EXPECT_EQ(drive().Remove("\\NOPE\\B.TXT"), err::kPathNotFound);
  EXPECT_EQ(drive().Remove("\\SUB"), err::kAccessDenied);
  std::unique_ptr<machine::OpenFile> f;
  EXPECT_EQ(drive().Open("\\SUB\\NONE.TXT", 0, f), err::kFileNotFound);
  EXPECT_EQ(drive().Open("\\SUB", 0, f), err::kAccessDenied);
  EXPECT_EQ(drive().Open("\\SUB\\B.TXT\\C", 0, f), err::kPathNotFound);
  EXPECT_EQ(drive().RemoveDirectory("\\SUB"), err::kAccessDenied);  // not empty
  ASSERT_EQ(drive().Remove("\\SUB\\B.TXT"), 0);
  EXPECT_EQ(drive().RemoveDirectory("\\SUB"), 0);
  EXPECT_EQ(drive().MakeDirectory("\\NEWDIR"), 0);
  EXPECT_EQ(drive().MakeDirectory("\\NEWDIR"), err::kAccessDenied);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "NEWDIR"));
  EXPECT_EQ(Names("\\NEWDIR"), (Strings{".", ".."}));
}

TEST_F(HostDriveTest, VanishedFilesAndFoldersGiveDosErrors) {
  dir.Write("gone.txt", "x");
  dir.Write("dir/inner.txt", "y");
  // Both folders are listed before the host deletes from them, so the drive has had the chance to
  // keep listings that are now out of date.
  ASSERT_EQ(Names("\\"), (Strings{"DIR", "GONE.TXT"}));
  ASSERT_EQ(Names("\\DIR"), (Strings{".", "..", "INNER.TXT"}));
  std::filesystem::remove(dir.path() / "gone.txt");
  std::filesystem::remove_all(dir.path() / "dir");

  std::unique_ptr<machine::OpenFile> f;
  EXPECT_EQ(drive().Open("\\GONE.TXT", 0, f), err::kFileNotFound);
  EXPECT_EQ(drive().Open("\\DIR\\INNER.TXT", 0, f), err::kPathNotFound);
  std::shared_ptr<const machine::DirListing> listing;
  EXPECT_EQ(drive().List("\\DIR", listing), err::kPathNotFound);
  machine::DirEntry e;
  EXPECT_EQ(drive().Lookup("\\GONE.TXT", e), err::kFileNotFound);
  EXPECT_EQ(Names("\\"), Strings{});
}

// An open right after the lookup of the same path finds the file that
// lookup found, and nothing the drive changed since.
TEST_F(HostDriveTest, OpenAfterLookupSeesTheDrivesChanges) {
  dir.Write("a/same.txt", "in a");
  dir.Write("b/same.txt", "in b");
  dir.Write("b/other.txt", "other");
  LookupOk("\\A\\SAME.TXT");
  EXPECT_EQ(ReadDos("\\A\\SAME.TXT"), "in a");
  LookupOk("\\B\\SAME.TXT");
  EXPECT_EQ(ReadDos("\\B\\SAME.TXT"), "in b");  // the same name in another folder

  ASSERT_EQ(drive().Remove("\\B\\SAME.TXT"), 0);
  machine::DirEntry e;
  EXPECT_EQ(drive().Lookup("\\B\\SAME.TXT", e), err::kFileNotFound);
  EXPECT_EQ(ReadDos("\\B\\SAME.TXT"), "<error 2>");

  LookupOk("\\B\\OTHER.TXT");
  ASSERT_EQ(drive().Rename("\\B\\OTHER.TXT", "\\B\\SAME.TXT"), 0);
  // The sizes tell the files apart: the removed SAME.TXT had 4 bytes ("in b"), the renamed one has
  // 5 ("other"). A result kept from the earlier lookup would show 4.
  EXPECT_EQ(LookupOk("\\B\\SAME.TXT").size, 5u);
  EXPECT_EQ(ReadDos("\\B\\SAME.TXT"), "other");
  EXPECT_EQ(ReadDos("\\B\\OTHER.TXT"), "<error 2>");

  ASSERT_EQ(CreateDos("\\A\\SAME.TXT", "rewritten"), 0);  // the same file, new bytes
  EXPECT_EQ(LookupOk("\\A\\SAME.TXT").size, 9u);
  EXPECT_EQ(ReadDos("\\A\\SAME.TXT"), "rewritten");
}

TEST_F(HostDriveTest, OpenFileOutlivesItsFileOnTheHost) {
  dir.Write("open.txt", "still here");
  std::unique_ptr<machine::OpenFile> f;
  ASSERT_EQ(drive().Open("\\OPEN.TXT", 0, f), 0);
  // The host drops the name at once, but the bytes stay until the last open descriptor is closed,
  // so the read still gets the 10 bytes.
  std::filesystem::remove(dir.path() / "open.txt");
  uint8_t buf[32];
  uint32_t n = 0;
  EXPECT_EQ(f->Read(buf, sizeof buf, n), 0);
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(f->Close(), 0);
}

TEST_F(HostDriveTest, ListingFollowsHostChangesAndKeepsItsSnapshotOtherwise) {
  dir.Write("one.txt", "1");
  std::shared_ptr<const machine::DirListing> first, again;
  ASSERT_EQ(drive().List("\\", first), 0);
  ASSERT_EQ(drive().List("\\", again), 0);
  // Equal stamps mean the folder was not seen to change between the two calls; the new host file
  // below must give a new stamp.
  EXPECT_EQ(first->stamp, again->stamp);
  dir.Write("two.txt", "2");
  EXPECT_EQ(Names("\\"), (Strings{"ONE.TXT", "TWO.TXT"}));
  ASSERT_EQ(drive().List("\\", again), 0);
  EXPECT_NE(first->stamp, again->stamp);
}

TEST_F(HostDriveTest, FilesOverFourGigabytesReportTheLargestSize) {
  const auto big = dir.Write("huge.img", "");
  // 5 << 30 is 5,368,709,120 bytes, past the 4,294,967,295 that a 32-bit size can hold. Truncate
  // extends the file without writing data.
  ASSERT_EQ(truncate(big.c_str(), 5LL << 30), 0);
  EXPECT_EQ(LookupOk("\\HUGE.IMG").size, 0xFFFFFFFFu);
  std::unique_ptr<machine::OpenFile> f;
  ASSERT_EQ(drive().Open("\\HUGE.IMG", 0, f), 0);
  EXPECT_EQ(f->Size(), 0xFFFFFFFFu);
  uint32_t pos = 0;
  ASSERT_EQ(f->Seek(-1, machine::SeekOrigin::kEnd, pos), 0);
  uint8_t b[4];
  uint32_t n = 0;
  EXPECT_EQ(f->Read(b, 4, n), 0);
  f->Close();
}

TEST_F(HostDriveTest, WriteProtectedDriveRefusesEveryWrite) {
  dir.Write("keep.txt", "keep");
  auto ro = NewDrive({.readOnly = true});
  EXPECT_TRUE(ro->IsWriteProtected());
  std::unique_ptr<machine::OpenFile> f;
  EXPECT_EQ(ro->Create("\\NEW.TXT", 0, f), err::kWriteProtect);
  EXPECT_EQ(ro->Remove("\\KEEP.TXT"), err::kWriteProtect);
  EXPECT_EQ(ro->Rename("\\KEEP.TXT", "\\K.TXT"), err::kWriteProtect);
  EXPECT_EQ(ro->SetAttributes("\\KEEP.TXT", attr::kHidden), err::kWriteProtect);
  EXPECT_EQ(ro->MakeDirectory("\\D"), err::kWriteProtect);
  // Opening for read and write succeeds even here; the refusal comes at the write and the
  // truncate, so a program that asks for more than it uses can still read.
  ASSERT_EQ(ro->Open("\\KEEP.TXT", machine::open_mode::kReadWrite, f), 0);
  uint32_t n = 0;
  EXPECT_EQ(f->Write(reinterpret_cast<const uint8_t*>("x"), 1, n), err::kWriteProtect);
  EXPECT_EQ(f->TruncateHere(), err::kWriteProtect);
  f->Close();
  EXPECT_EQ(dir.Read("keep.txt"), "keep");
  // The flags are independent: a remote or substituted drive is not write-protected by that.
  auto flags = NewDrive({.remote = true, .subst = true});
  EXPECT_TRUE(flags->IsRemote());
  EXPECT_TRUE(flags->IsSubst());
  EXPECT_FALSE(flags->IsWriteProtected());
}

TEST(HostDriveSpace, CapsAndPicksTheSmallestCluster) {
  struct Row {
    uint64_t freeBytes, totalBytes;
    uint16_t sectors, freeClusters, totalClusters;
  };
  // The total picks the cluster size, the smallest power of two of sectors that keeps the count
  // within 65535. 40,000,000 bytes are 78125 clusters of one sector, too many, so two sectors give
  // 39062, rounded down; the free bytes alone would have fitted one. At 64 sectors both counts are
  // cut to 65535.
  const Row rows[] = {
      {1000 * 512, 2000 * 512, 1, 1000, 2000},
      {30'000'000, 40'000'000, 2, 29296, 39062},
      {100'000'000, 500'000'000, 16, 12207, 61035},
      {2'147'450'880, 2'147'450'880, 64, 65535, 65535},
      {50'000'000'000, 900'000'000'000, 64, 65535, 65535},
      {0, 0, 1, 0, 0},
  };
  for (const Row& r : rows) {
    const auto s = machine::DiskSpaceFromBytes(static_cast<int64_t>(r.freeBytes),
                                               static_cast<int64_t>(r.totalBytes));
    EXPECT_EQ(s.bytesPerSector, 512);
    EXPECT_EQ(s.sectorsPerCluster, r.sectors) << r.freeBytes;
    EXPECT_EQ(s.freeClusters, r.freeClusters) << r.freeBytes;
    EXPECT_EQ(s.totalClusters, r.totalClusters) << r.freeBytes;
  }
}

TEST_F(HostDriveTest, FreeSpaceComesFromTheHostWithinTheDosCap) {
  machine::DiskSpace space;
  ASSERT_EQ(drive().FreeSpace(space), 0);
  EXPECT_GT(space.FreeBytes(), 0);
  // The cap is 65535 clusters of 64 sectors of 512 bytes, which still fits a signed 32-bit number.
  EXPECT_LE(space.FreeBytes(), 2'147'450'880);
  EXPECT_LE(space.freeClusters, space.totalClusters);
}

}  // namespace
}  // namespace kestrum::test
