#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "machine/core/host_calls.h"
#include "machine/drives/host/host_listing.h"
#include "tests/machine/drives/host/host_drive_fixture.h"
#include "tests/support/required_tools.h"
#include "tests/support/xattr_folder.h"

namespace kestrum::test {
namespace {

namespace attr = machine::attr;
namespace err = machine::dos_error;
using Strings = std::vector<std::string>;

std::string StoredAttrib(const std::filesystem::path& p) {
  char buf[32];
  const ssize_t n = lgetxattr(p.c_str(), "user.DOSATTRIB", buf, sizeof buf);
  return n < 0 ? "" : std::string(buf, static_cast<size_t>(n));
}

TEST_F(HostDriveTest, RenameKeepsTheDataAndRefusesAnExistingTarget) {
  dir.Write("a.txt", "alpha");
  dir.Write("b.txt", "beta");
  dir.Mkdir("sub");
  EXPECT_EQ(drive().Rename("\\A.TXT", "\\B.TXT"), err::kAccessDenied);
  EXPECT_EQ(dir.Read("b.txt"), "beta");
  ASSERT_EQ(drive().Rename("\\A.TXT", "\\SUB\\MOVED.DAT"), 0);
  EXPECT_EQ(dir.Read("sub/MOVED.DAT"), "alpha");
  EXPECT_EQ(ReadDos("\\SUB\\MOVED.DAT"), "alpha");
  EXPECT_EQ(drive().Rename("\\A.TXT", "\\C.TXT"), err::kFileNotFound);
  EXPECT_EQ(drive().Rename("\\B.TXT", "\\NODIR\\C.TXT"), err::kPathNotFound);
  // A folder is renamed in place and its contents follow.
  ASSERT_EQ(drive().Rename("\\SUB", "\\NEWSUB"), 0);
  EXPECT_EQ(ReadDos("\\NEWSUB\\MOVED.DAT"), "alpha");
  EXPECT_EQ(Names("\\SUB"), Strings{});
}

TEST_F(HostDriveTest, RenamingOnlyTheExtensionOfAnAliasKeepsTheHostStem) {
  dir.Write("verylongname.com", "one");
  dir.Write("verylongnamf.com", "two");
  dir.Write("Mixed Case Name.COM", "three");
  dir.Write("z.com", "four");
  ASSERT_EQ(Names("\\"), (Strings{"MIXEDC~1.COM", "VERYLO~1.COM", "VERYLO~2.COM", "Z.COM"}));

  ASSERT_EQ(drive().Rename("\\VERYLO~1.COM", "\\VERYLO~1.KRX"), 0);
  ASSERT_EQ(drive().Rename("\\VERYLO~2.COM", "\\VERYLO~2.KRX"), 0);
  ASSERT_EQ(drive().Rename("\\MIXEDC~1.COM", "\\MIXEDC~1.KRX"), 0);
  EXPECT_EQ(dir.Read("verylongname.krx"), "one");
  EXPECT_EQ(dir.Read("verylongnamf.krx"), "two");
  EXPECT_EQ(dir.Read("Mixed Case Name.KRX"), "three");
  // The names DOS asked for, in the places the files had.
  EXPECT_EQ(Names("\\"), (Strings{"MIXEDC~1.KRX", "VERYLO~1.KRX", "VERYLO~2.KRX", "Z.COM"}));
  EXPECT_EQ(ReadDos("\\VERYLO~2.KRX"), "two");

  // Renamed back, a file gets the very host name it had.
  dir.Write("Kestrum.Exe", "five");
  ASSERT_EQ(drive().Rename("\\KESTRUM.EXE", "\\KESTRUM"), 0);
  ASSERT_EQ(drive().Rename("\\KESTRUM", "\\KESTRUM.EXE"), 0);
  ASSERT_EQ(drive().Rename("\\MIXEDC~1.KRX", "\\MIXEDC~1.COM"), 0);
  EXPECT_EQ(dir.Read("Kestrum.Exe"), "five");
  EXPECT_EQ(dir.Read("Mixed Case Name.COM"), "three");

  // Any other rename makes the DOS name the host name.
  ASSERT_EQ(drive().Rename("\\VERYLO~1.KRX", "\\SHORT.KRX"), 0);
  EXPECT_EQ(dir.Read("SHORT.KRX"), "one");
  ASSERT_EQ(drive().Rename("\\Z.COM", "\\Z.KRX"), 0);
  EXPECT_EQ(dir.Read("Z.KRX"), "four");
}

TEST_F(HostDriveTest, ReadOnlyComesFromThePermissions) {
  const auto file = dir.Write("locked.txt", "data");
  ASSERT_EQ(drive().SetAttributes("\\LOCKED.TXT", attr::kReadOnly), 0);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_EQ(LookupOk("\\LOCKED.TXT").attr & attr::kReadOnly, attr::kReadOnly);
  std::unique_ptr<machine::OpenFile> f;
  EXPECT_EQ(drive().Open("\\LOCKED.TXT", machine::open_mode::kReadWrite, f), err::kAccessDenied);
  EXPECT_EQ(drive().Remove("\\LOCKED.TXT"), err::kAccessDenied);
  EXPECT_EQ(CreateDos("\\LOCKED.TXT", "x"), err::kAccessDenied);
  EXPECT_EQ(dir.Read("locked.txt"), "data");

  ASSERT_EQ(drive().SetAttributes("\\LOCKED.TXT", 0), 0);
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  EXPECT_EQ(LookupOk("\\LOCKED.TXT").attr & attr::kReadOnly, 0);

  // A file the host made read-only reads as such on a new drive.
  const auto other = dir.Write("other.txt", "o");
  chmod(other.c_str(), 0444);
  machine::DirEntry e;
  ASSERT_EQ(NewDrive()->Lookup("\\OTHER.TXT", e), 0);
  EXPECT_EQ(e.attr, attr::kReadOnly | attr::kArchive);
}

TEST_F(HostDriveTest, HiddenSystemAndArchiveLiveInTheExtendedAttribute) {
  const XattrFolder xattrs(dir);
  ASSERT_TRUE(xattrs.ok()) << xattrs.error();
  const auto file = dir.Write("sys.bin", "s");
  dir.Mkdir("folder");
  ASSERT_EQ(drive().SetAttributes("\\SYS.BIN", attr::kHidden | attr::kSystem), 0);
  EXPECT_EQ(StoredAttrib(file), "0x6");
  EXPECT_EQ(LookupOk("\\SYS.BIN").attr, attr::kHidden | attr::kSystem);
  machine::DirEntry e;
  ASSERT_EQ(NewDrive()->Lookup("\\SYS.BIN", e), 0);
  EXPECT_EQ(e.attr, attr::kHidden | attr::kSystem);

  // A write sets the archive bit again, as DOS does.
  std::unique_ptr<machine::OpenFile> f;
  ASSERT_EQ(drive().Open("\\SYS.BIN", machine::open_mode::kWrite, f), 0);
  uint32_t n = 0;
  ASSERT_EQ(f->Write(reinterpret_cast<const uint8_t*>("x"), 1, n), 0);
  ASSERT_EQ(f->Close(), 0);
  EXPECT_EQ(LookupOk("\\SYS.BIN").attr, attr::kHidden | attr::kSystem | attr::kArchive);

  // Created with attributes; a folder keeps 10h and takes hidden.
  ASSERT_EQ(CreateDos("\\HID.TXT", "h", attr::kHidden), 0);
  EXPECT_EQ(LookupOk("\\HID.TXT").attr, attr::kHidden | attr::kArchive);
  ASSERT_EQ(drive().SetAttributes("\\FOLDER", attr::kHidden), 0);
  EXPECT_EQ(LookupOk("\\FOLDER").attr, attr::kDirectory | attr::kHidden);
  EXPECT_EQ(drive().SetAttributes("\\SYS.BIN", attr::kDirectory), err::kAccessDenied);
  EXPECT_EQ(drive().SetAttributes("\\SYS.BIN", attr::kVolume), err::kAccessDenied);
  EXPECT_EQ(drive().SetAttributes("\\NONE.BIN", 0), err::kFileNotFound);
  // A stored text the drive did not write is read too.
  const auto foreign = dir.Write("foreign.txt", "f");
  ASSERT_EQ(lsetxattr(foreign.c_str(), "user.DOSATTRIB", "0x22", 4, 0), 0);
  ASSERT_EQ(NewDrive()->Lookup("\\FOREIGN.TXT", e), 0);
  EXPECT_EQ(e.attr, attr::kHidden | attr::kArchive);
}

TEST_F(HostDriveTest, PuttingBackTheAttributesAFileShowsAddsNothingToIt) {
  const XattrFolder xattrs(dir);
  ASSERT_TRUE(xattrs.ok()) << xattrs.error();
  const auto plain = dir.Write("plain.com", "p");
  const auto hidden = dir.Write("hidden.com", "h");
  ASSERT_EQ(lsetxattr(hidden.c_str(), "user.DOSATTRIB", "0x22", 4, 0), 0);
  // What a scan in remove mode does for every file it tested.
  ASSERT_EQ(drive().SetAttributes("\\PLAIN.COM", LookupOk("\\PLAIN.COM").attr), 0);
  ASSERT_EQ(drive().SetAttributes("\\HIDDEN.COM", LookupOk("\\HIDDEN.COM").attr), 0);
  EXPECT_EQ(StoredAttrib(plain), "");
  EXPECT_EQ(StoredAttrib(hidden), "0x22");
  // A real change is still stored.
  ASSERT_EQ(drive().SetAttributes("\\PLAIN.COM", attr::kSystem), 0);
  EXPECT_EQ(StoredAttrib(plain), "0x4");
}

// Remove mode puts back the attributes of every file it tested. Attributes
// already as asked write nothing and keep the folder's listing; a real change
// changes that one entry. Were the folder listed again after each file, a
// walk of it would cost a listing (a call or more an entry) a file.
TEST_F(HostDriveTest, PuttingAttributesBackKeepsTheListingAndAChangeUpdatesOneEntry) {
  const XattrFolder xattrs(dir);
  ASSERT_TRUE(xattrs.ok()) << xattrs.error();
  constexpr int kFiles = 300;
  for (int i = 0; i < kFiles; ++i) {
    const auto file = dir.Write("F" + std::to_string(i) + ".COM", "x");
    if (i % 3 == 1) chmod(file.c_str(), 0444);
    if (i % 3 == 2) lsetxattr(file.c_str(), "user.DOSATTRIB", "0x22", 4, 0);
  }
  // A folder changed a while ago: a listing of it made in the same clock
  // tick as its change would be checked again, by design.
  const struct timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimes(dir.str().c_str(), past), 0);
  std::shared_ptr<const machine::DirListing> listing;
  ASSERT_EQ(drive().List("\\", listing), 0);
  const std::vector<machine::DirEntry> entries = listing->entries;
  ASSERT_EQ(entries.size(), size_t{kFiles});

  const uint64_t before = machine::host_calls::Now().program;
  for (const machine::DirEntry& e : entries) {
    const std::string path = "\\" + e.name;
    std::unique_ptr<machine::OpenFile> f;
    ASSERT_EQ(drive().Open(path, machine::open_mode::kRead, f), 0) << e.name;
    uint8_t head[30];
    uint32_t got = 0;
    f->Read(head, sizeof head, got);
    f->Close();
    ASSERT_EQ(drive().SetAttributes(path, e.attr), 0) << e.name;
  }
  const uint64_t calls = machine::host_calls::Now().program - before;
  EXPECT_LT(calls, uint64_t{12} * kFiles);
  std::shared_ptr<const machine::DirListing> again;
  ASSERT_EQ(drive().List("\\", again), 0);
  EXPECT_EQ(again, listing) << "the folder was listed again";
  for (int i = 0; i < kFiles; i += 3) {
    EXPECT_EQ(StoredAttrib(dir.path() / ("F" + std::to_string(i) + ".COM")), "") << i;
  }

  // A real change: the host file and its own entry change, the other
  // entries and the DOS names stay, and the folder is not listed again.
  const size_t at = 3;  // F0.COM, F1.COM, F10.COM, F100.COM
  ASSERT_EQ(entries[at].name, "F100.COM");
  const uint64_t start = machine::host_calls::Now().program;
  ASSERT_EQ(drive().SetAttributes("\\F100.COM", attr::kReadOnly | attr::kSystem), 0);
  ASSERT_EQ(drive().List("\\", again), 0);
  EXPECT_LT(machine::host_calls::Now().program - start, uint64_t{20});
  ASSERT_EQ(again->entries.size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(again->entries[i].name, entries[i].name);
    if (i != at) {
      EXPECT_EQ(again->entries[i].attr, entries[i].attr) << entries[i].name;
    }
  }
  EXPECT_EQ(again->entries[at].attr, attr::kReadOnly | attr::kSystem);
  struct stat st {};
  ASSERT_EQ(stat((dir.path() / "F100.COM").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_EQ(StoredAttrib(dir.path() / "F100.COM"), "0x5");
  machine::DirEntry fresh;
  ASSERT_EQ(NewDrive()->Lookup("\\F100.COM", fresh), 0);
  EXPECT_EQ(fresh.attr, attr::kReadOnly | attr::kSystem);
}

// A file system that keeps no users' extended attributes (ramfs here) is
// asked for an attribute byte once, not for every entry it lists, and its
// files list as plain files.
TEST(HostAttribBytes, AFileSystemThatKeepsNoneIsAskedOnce) {
  TempDir dir;
  if (mount("kestrum-test", dir.str().c_str(), "ramfs", 0, "mode=0700") != 0) {
    const std::string why = std::string("mounting a ramfs failed (needs root): ") + strerror(errno);
    if (InCi()) GTEST_FAIL() << why;
    GTEST_SKIP() << why << "; skipped outside CI, a failure in CI";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{dir.str()};
  constexpr size_t kFiles = 40;
  for (size_t i = 0; i < kFiles; ++i) dir.Write("F" + std::to_string(i) + ".COM", "x");

  machine::HostSandbox sandbox(dir.str());
  machine::HostListings listings(sandbox);
  const uint64_t before = machine::host_calls::Now().program;
  const machine::HostDir* d = nullptr;
  ASSERT_EQ(listings.Get("", d), 0);
  const uint64_t calls = machine::host_calls::Now().program - before;
  ASSERT_EQ(d->entries.size(), kFiles);
  for (const machine::HostEntry& e : d->entries)
    EXPECT_EQ(e.entry.attr, attr::kArchive) << e.dosName;
  // A stat of each entry, the folder's own calls and one attribute read:
  // fewer than two calls an entry.
  EXPECT_LT(calls, kFiles + 10);
}

}  // namespace
}  // namespace kestrum::test
