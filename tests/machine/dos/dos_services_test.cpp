/*
 * Runs the DOS calls for names, directories, searches and drive information against the fake
 * drives and compares the codes and values they return. The suite names are aliases of one
 * fixture, so each test starts with its own drives and with C: current. Tests plant entries
 * straight on a drive and then work through dos. Within a test the order of steps matters, because
 * later calls rely on earlier renames, directory changes and search records.
 */
#include <gtest/gtest.h>

#include "machine/dos/disk_space.h"
#include "tests/machine/dos/dos_fixture.h"

namespace kestrum::test {
namespace {

namespace err = machine::dos_error;
namespace attr = machine::attr;
using DosNames = DosFixture;
using DosDirs = DosFixture;
using DosSearch = DosFixture;
using DosInfo = DosFixture;

TEST_F(DosNames, DeleteRenameAndAttributes) {
  c->AddDir("\\SUB");
  c->AddFile("\\A.COM", "a");
  c->AddFile("\\B.COM", "b");
  c->AddFile("\\RO.COM", "r", attr::kReadOnly);
  EXPECT_EQ(dos.Rename("A.COM", "B.COM"), err::kAccessDenied);  // the target exists
  EXPECT_EQ(dos.Rename("A.COM", "A.COM"), err::kAccessDenied);
  EXPECT_EQ(dos.Rename("NONE.COM", "X.COM"), err::kFileNotFound);
  EXPECT_EQ(dos.Rename("A.COM", "D:\\A.COM"), err::kNotSameDevice);
  EXPECT_EQ(dos.Rename("A.COM", "\\NODIR\\A.COM"), err::kPathNotFound);
  EXPECT_EQ(dos.Rename("SUB", "\\SUB2"), 0);  // a directory is renamed in place
  // B.COM is a file and cannot stand as a folder in the target path, so the path fails before the
  // name is considered.
  EXPECT_EQ(dos.Rename("SUB2", "\\B.COM\\SUB"), err::kPathNotFound);
  ASSERT_EQ(dos.Rename("a.com", "\\SUB2\\A.KRX"), 0);  // a file may move
  EXPECT_EQ(c->Data("\\SUB2\\A.KRX"), "a");

  EXPECT_EQ(dos.Delete("RO.COM"), err::kAccessDenied);
  EXPECT_EQ(dos.Delete("SUB2"), err::kAccessDenied);
  // Delete takes no wildcards: B.COM and RO.COM would both match, yet nothing is found and both
  // stay.
  EXPECT_EQ(dos.Delete("*.COM"), err::kFileNotFound);
  uint8_t a = 0;
  ASSERT_EQ(dos.GetAttributes("RO.COM", a), 0);
  EXPECT_EQ(a, attr::kReadOnly);
  ASSERT_EQ(dos.GetAttributes("SUB2", a), 0);
  EXPECT_EQ(a, attr::kDirectory);
  EXPECT_EQ(dos.SetAttributes("RO.COM", attr::kDirectory), err::kAccessDenied);
  // The new value replaces the old one, so read-only goes away and the delete refused above now
  // succeeds.
  ASSERT_EQ(dos.SetAttributes("RO.COM", attr::kArchive), 0);
  EXPECT_EQ(dos.Delete("RO.COM"), 0);
  EXPECT_EQ(dos.GetAttributes("RO.COM", a), err::kFileNotFound);
}

TEST_F(DosDirs, CurrentDirectoryPerDrive) {
  c->AddDir("\\WORK");
  c->AddDir("\\WORK\\SUB");
  d->AddDir("\\DOS");
  ASSERT_EQ(dos.ChangeDirectory("work\\sub"), 0);
  ASSERT_EQ(dos.ChangeDirectory("D:\\DOS"), 0);  // another drive's directory; C: stays current
  EXPECT_EQ(dos.GetCurrentDrive(), 2);
  std::string dir;
  // These calls number drives from 1 with 0 for the current one, so 4 is D:. SelectDrive and
  // GetCurrentDrive count from 0, so their 2 is C:. The directory comes back without drive or
  // leading backslash, which makes the root an empty string.
  ASSERT_EQ(dos.GetCurrentDirectory(0, dir), 0);
  EXPECT_EQ(dir, "WORK\\SUB");
  ASSERT_EQ(dos.GetCurrentDirectory(4, dir), 0);
  EXPECT_EQ(dir, "DOS");
  EXPECT_EQ(dos.GetCurrentDirectory(9, dir), err::kInvalidDrive);
  ASSERT_EQ(dos.ChangeDirectory("..\\.."), 0);
  ASSERT_EQ(dos.GetCurrentDirectory(0, dir), 0);
  EXPECT_EQ(dir, "");
  EXPECT_EQ(dos.ChangeDirectory("NONE"), err::kPathNotFound);
  EXPECT_EQ(dos.ChangeDirectory("Q:\\"), err::kPathNotFound);
  // A refused selection leaves the current drive as it was.
  EXPECT_EQ(dos.SelectDrive(16), err::kInvalidDrive);
  EXPECT_EQ(dos.GetCurrentDrive(), 2);
  EXPECT_EQ(dos.LastDriveNumber(), 3);
}

TEST_F(DosDirs, MakeAndRemoveWithinTheLimits) {
  std::string six;
  for (int i = 0; i < 6; ++i) {
    // Each level adds nine characters, a backslash and eight letters or digits, so six levels make
    // 54. The last folder then brings the path to 65 or 64 with its own backslash counted.
    six += "\\AAAAAAA" + std::to_string(i);
    ASSERT_EQ(dos.MakeDirectory(six), 0);
  }
  EXPECT_EQ(dos.MakeDirectory(six + "\\BBBBBB.CCC"), err::kPathNotFound);  // 65 characters
  ASSERT_EQ(dos.MakeDirectory(six + "\\BBBBB.CCC"), 0);                    // 64
  ASSERT_EQ(dos.ChangeDirectory(six + "\\BBBBB.CCC"), 0);
  EXPECT_EQ(dos.MakeDirectory("\\AAAAAAA0"), err::kAccessDenied);
  EXPECT_EQ(dos.RemoveDirectory(six + "\\BBBBB.CCC"), err::kCurrentDirectory);
  EXPECT_EQ(dos.RemoveDirectory(six), err::kAccessDenied);  // not empty
  // Leaving the folder is what allows the same removal to succeed on the next line.
  ASSERT_EQ(dos.ChangeDirectory("\\"), 0);
  EXPECT_EQ(dos.RemoveDirectory(six + "\\BBBBB.CCC"), 0);
  EXPECT_EQ(dos.RemoveDirectory("\\NONE"), err::kPathNotFound);
  EXPECT_EQ(dos.RemoveDirectory("\\"), err::kAccessDenied);
}

TEST_F(DosSearch, AttributeMaskDecidesWhatIsFound) {
  c->AddFile("\\LABEL", "", attr::kVolume);
  c->AddFile("\\PLAIN.COM", "", attr::kArchive | attr::kReadOnly);
  c->AddFile("\\HIDDEN.COM", "", attr::kHidden);
  c->AddFile("\\SYSTEM.COM", "", attr::kSystem);
  c->AddDir("\\DIR");
  c->AddFile("\\HIGH.COM", "", 0x80);
  // Joins the found names in search order, so one comparison checks both which entries appear and
  // their order. A failing first search gives an empty string.
  const auto names = [this](const std::string& pattern, uint8_t mask) {
    std::string all;
    machine::FindRecord rec;
    for (auto r = dos.FindFirst(pattern, mask, rec); r == 0; r = dos.FindNext(rec))
      all += rec.found.name + " ";
    return all;
  };
  // Archive, read-only and 0x80 do not keep a file out of a search. Hidden, system and directory
  // entries appear only when the mask has their bit, and then in addition to the plain files.
  EXPECT_EQ(names("*.*", 0), "PLAIN.COM HIGH.COM ");
  EXPECT_EQ(names("*.*", attr::kHidden), "PLAIN.COM HIDDEN.COM HIGH.COM ");
  EXPECT_EQ(names("*.*", attr::kSystem | attr::kDirectory), "PLAIN.COM SYSTEM.COM DIR HIGH.COM ");
  EXPECT_EQ(names("*.*", attr::kAnyFile), "LABEL PLAIN.COM HIDDEN.COM SYSTEM.COM DIR HIGH.COM ");
  // The volume bit alone is the exception: it narrows the search to labels instead of adding to
  // the plain files.
  EXPECT_EQ(names("*.*", attr::kVolume), "LABEL ");
  EXPECT_EQ(names("*", attr::kAnyFile), "LABEL DIR ");
}

TEST_F(DosSearch, OrderDotEntriesAndEndCodes) {
  c->AddDir("\\SUB");
  c->AddFile("\\SUB\\B.TXT", "bb");
  c->AddFile("\\SUB\\A.TXT", "a");
  machine::FindRecord rec;
  ASSERT_EQ(dos.FindFirst("C:\\SUB\\*.*", attr::kAnyFile, rec), 0);
  EXPECT_EQ(rec.found.name, ".");
  ASSERT_EQ(dos.FindNext(rec), 0);
  EXPECT_EQ(rec.found.name, "..");
  ASSERT_EQ(dos.FindNext(rec), 0);
  EXPECT_EQ(rec.found.name, "B.TXT");  // the drive's order, not sorted
  EXPECT_EQ(rec.found.size, 2u);
  // Nested searches keep their own records.
  machine::FindRecord inner;
  ASSERT_EQ(dos.FindFirst("\\*.*", attr::kAnyFile, inner), 0);
  EXPECT_EQ(inner.found.name, "SUB");
  EXPECT_EQ(dos.FindNext(inner), err::kNoMoreFiles);
  // A rename during the search does not bring the file round again.
  ASSERT_EQ(dos.Rename("\\SUB\\B.TXT", "\\SUB\\B.KRX"), 0);
  ASSERT_EQ(dos.FindNext(rec), 0);
  EXPECT_EQ(rec.found.name, "A.TXT");
  EXPECT_EQ(dos.FindNext(rec), err::kNoMoreFiles);
  // Asking again after the end repeats the end code and does not restart the search.
  EXPECT_EQ(dos.FindNext(rec), err::kNoMoreFiles);

  // An empty first search says file not found, while continuing from its record says no more
  // files. A missing folder or drive gives path not found instead.
  EXPECT_EQ(dos.FindFirst("\\SUB\\*.EXE", 0, rec), err::kFileNotFound);
  EXPECT_EQ(dos.FindNext(rec), err::kNoMoreFiles);
  EXPECT_EQ(dos.FindFirst("\\NONE\\*.*", 0, rec), err::kPathNotFound);
  EXPECT_EQ(dos.FindFirst("Q:\\*.*", 0, rec), err::kPathNotFound);
  EXPECT_EQ(dos.FindFirst("\\*.*", 0, rec), err::kFileNotFound);  // root has only SUB
}

TEST_F(DosInfo, FreeSpaceAsFunction36hReportsIt) {
  c->freeBytes = 100'000;
  machine::DiskSpace s;
  ASSERT_EQ(dos.GetDiskFree(0, s), 0);
  EXPECT_EQ(s.bytesPerSector, 512);
  EXPECT_EQ(s.sectorsPerCluster, 1);  // 20,000,000 total bytes fit 1-sector clusters
  // 100,000 / 512 is 195 whole clusters, and 195 * 512 = 99,840.
  EXPECT_EQ(s.FreeBytes(), 99'840);   // whole clusters
  EXPECT_EQ(dos.GetDiskFree(9, s), err::kInvalidDrive);

  const auto big = machine::DiskSpaceFromBytes(int64_t{500} << 30, int64_t{900} << 30);
  EXPECT_EQ(big.sectorsPerCluster, 64);
  // The cluster count stops at 65,535: 65,535 * 64 * 512 = 2,147,450,880, however large the real
  // drive is.
  EXPECT_EQ(big.FreeBytes(), 2'147'450'880);
  // 100,000,000 bytes are 195,312 sectors. Two per cluster would need 97,656 clusters, too many
  // for 16 bits; four need 48,828.
  const auto mid = machine::DiskSpaceFromBytes(40'000'000, 100'000'000);
  EXPECT_EQ(mid.sectorsPerCluster, 4);  // 3 sectors would do, but clusters are powers of two
  EXPECT_EQ(mid.totalClusters, 48828);
}

TEST_F(DosInfo, RemoteAndSubstFlags) {
  d->remote = true;
  c->subst = true;
  uint16_t word = 0;
  ASSERT_EQ(dos.IsDriveRemote(4, word), 0);
  EXPECT_EQ(word, 0x1000);
  ASSERT_EQ(dos.IsDriveRemote(0, word), 0);
  EXPECT_EQ(word, 0x8000);
  // Drive 1 is A:, which the fixture does not mount.
  EXPECT_EQ(dos.IsDriveRemote(1, word), err::kInvalidDrive);
}

TEST_F(DosInfo, ExecWithoutARunnerAndCanonicalNames) {
  c->AddFile("\\BAIT.COM", "\x90\xCD\x20");
  machine::ExecResult result;
  // The file exists, but with no runner set Exec gives the same code as for a missing one.
  EXPECT_EQ(dos.Exec("C:\\BAIT.COM", "BAIT", result), err::kFileNotFound);
  EXPECT_EQ(dos.Exec("C:\\NONE.COM", "", result), err::kFileNotFound);
  std::string out;
  machine::DosResult e = 0;
  // The first ".." stops at the root and "x\.." cancels out without x having to exist. The
  // wildcard is kept and put in capitals.
  ASSERT_TRUE(dos.Canonicalize("..\\x\\..\\*.com", out, e));
  EXPECT_EQ(out, "C:\\*.COM");
  EXPECT_FALSE(dos.Canonicalize("Q:\\X", out, e));
  EXPECT_EQ(e, err::kInvalidDrive);
  // A bad character in a folder name is a path error, not a file error.
  EXPECT_FALSE(dos.Canonicalize("C:\\A|B\\C", out, e));
  EXPECT_EQ(e, err::kPathNotFound);
}

}  // namespace
}  // namespace kestrum::test
