// What a host file rewritten through a copy keeps: its ACL, owner and
// set-ID bits, every extended attribute; and the copy takes the file's name
// only while the name still holds the file that was opened. Run as root
// (chown to a user of the test's own); elsewhere skipped, in CI a failure.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "tests/machine/drives/host/host_drive_fixture.h"
#include "tests/support/required_tools.h"
#include "tests/support/shell.h"
#include "tests/support/xattr_folder.h"

namespace kestrum::test {
namespace {

namespace attr = machine::attr;
namespace open_mode = machine::open_mode;

constexpr uid_t kUser = 4321;
constexpr gid_t kGroup = 4322;

#define KESTRUM_REQUIRE_ROOT()                                               \
  do {                                                                       \
    if (::geteuid() != 0) {                                                  \
      if (InCi()) GTEST_FAIL() << "needs root (chown to another user)";      \
      GTEST_SKIP() << "needs root (chown to another user); a failure in CI"; \
    }                                                                        \
  } while (false)

class HostDriveCopyKeeps : public HostDriveTest {
 protected:
  void SetUp() override {
    KESTRUM_REQUIRE_ROOT();
    KESTRUM_REQUIRE_TOOLS("setfacl", "getfacl", "setfattr", "getfattr");
    ASSERT_TRUE(xattrs_.ok()) << xattrs_.error();
    options_.problems = [this](const std::string& path, const std::string& error) {
      told.push_back(path + ": " + error);
    };
  }

  machine::Drive& telling() {
    if (!drive_) drive_ = NewDrive(options_);
    return *drive_;
  }

  // Overwrites the first bytes of `name` through DOS and closes it.
  machine::DosResult Rewrite(const std::string& dosPath, const std::string& head) {
    std::unique_ptr<machine::OpenFile> file;
    if (const auto r = telling().Open(dosPath, open_mode::kReadWrite, file)) return r;
    uint32_t put = 0;
    if (const auto r = file->Write(reinterpret_cast<const uint8_t*>(head.data()),
                                   static_cast<uint32_t>(head.size()), put)) {
      return r;
    }
    return file->Close();
  }

  std::string Sh(const std::string& command) {
    return ShellCapture("cd " + ShellQuote(dir.str()) + " && " + command + " 2>&1");
  }
  // The file's attributes but the DOS byte, whose archive bit a write sets.
  std::string Xattrs(const std::string& name) {
    std::string dump = Sh("getfattr --absolute-names -d -m - -e hex " + ShellQuote(name));
    std::istringstream in(dump);
    std::string line, out;
    while (std::getline(in, line)) {
      if (!line.starts_with("user.DOSATTRIB") && !line.starts_with("#")) out += line + "\n";
    }
    return out;
  }
  struct stat Stat(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::lstat((dir.path() / name).c_str(), &st), 0) << name;
    return st;
  }

  std::vector<std::string> told;

 private:
  XattrFolder xattrs_{dir};
  machine::HostDriveOptions options_;
  std::unique_ptr<machine::Drive> drive_;
};

TEST_F(HostDriveCopyKeeps, TheAclOwnerSetIdBitsAndEveryAttributeStay) {
  const std::string old(4000, 'o');
  struct Case {
    const char* name;
    const char* setup;  // shell, in the folder
  };
  const Case cases[] = {
      // A named user's entry; the owning group keeps r-- (the mask is rwx).
      {"ACL.COM", "chmod 640 ACL.COM && setfacl -m u:4321:rwx ACL.COM"},
      // Not owned by root: the owner's change would clear the set-ID bits.
      {"SETID.EXE", "chown 4321:0 SETID.EXE && chmod 6775 SETID.EXE"},
      {"ATTRS.DAT",
       "chown 4321:0 ATTRS.DAT && chmod 664 ATTRS.DAT && setfattr -n user.note -v hello ATTRS.DAT "
       "&& "
       "setfattr -n trusted.mark -v 1 ATTRS.DAT && setfattr -n security.label -v x ATTRS.DAT && "
       "setfattr -n user.DOSATTRIB -v '\"0x4\"' ATTRS.DAT"},
  };
  for (const Case& c : cases) {
    dir.Write(c.name, old);
    ASSERT_EQ(ShellStatus("cd " + ShellQuote(dir.str()) + " && " + c.setup), 0) << c.setup;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string acl = Sh(std::string("getfacl -n ") + c.name);
    const std::string xattrs = Xattrs(c.name);
    const struct stat before = Stat(c.name);
    ASSERT_EQ(Rewrite(std::string("\\") + c.name, "NEW"), 0);
    const struct stat after = Stat(c.name);
    EXPECT_NE(after.st_ino, before.st_ino) << "not rewritten through a copy";
    EXPECT_EQ(dir.Read(c.name), "NEW" + old.substr(3));
    EXPECT_EQ(Sh(std::string("getfacl -n ") + c.name), acl);
    EXPECT_EQ(Xattrs(c.name), xattrs);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
  }
  // The stored DOS byte stays, with the archive bit a write sets.
  EXPECT_EQ(Sh("getfattr --only-values -n user.DOSATTRIB ATTRS.DAT"), "0x24");
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"ACL.COM", "ATTRS.DAT", "SETID.EXE"}));
  EXPECT_TRUE(told.empty()) << told.front();
}

// A folder's default ACL is not the file's: the copy, made in the folder,
// would inherit it.
TEST_F(HostDriveCopyKeeps, AFileWithoutAnAclGetsNoneFromItsFolder) {
  dir.Mkdir("sub");
  dir.Write("sub/PLAIN.COM", std::string(500, 'p'));
  ASSERT_EQ(ShellStatus("cd " + ShellQuote(dir.str()) +
                        " && chmod 600 sub/PLAIN.COM && setfacl -d -m u:4321:rwx,g::rwx sub"),
            0);
  ASSERT_EQ(Rewrite("\\SUB\\PLAIN.COM", "NEW"), 0);
  EXPECT_EQ(Sh("getfattr --absolute-names -n system.posix_acl_access sub/PLAIN.COM"),
            "sub/PLAIN.COM: system.posix_acl_access: No such attribute\n");
  EXPECT_EQ(Stat("sub/PLAIN.COM").st_mode & 07777, 0600u);
}

// The name holds another file at the close (another program saved over it,
// or moved it away): that file stays, the changes are kept beside it under
// a name that says so, and the host is told. A user's file named like the
// passing name of the copy is never touched.
TEST_F(HostDriveCopyKeeps, TheCopyTakesTheNameOnlyWhileItHoldsTheFileOpened) {
  dir.Write(".KEEP.COM.kestrum-new", "the user's own");
  dir.Write("KEEP.COM", std::string(300, 'k'));
  ASSERT_EQ(Rewrite("\\KEEP.COM", "NEW"), 0);
  EXPECT_EQ(dir.Read("KEEP.COM"), "NEW" + std::string(297, 'k'));
  EXPECT_EQ(dir.Read(".KEEP.COM.kestrum-new"), "the user's own");
  EXPECT_EQ(HostNames(), (std::vector<std::string>{".KEEP.COM.kestrum-new", "KEEP.COM"}));

  enum class Meanwhile { kReplaced, kRemoved };
  for (const Meanwhile meanwhile : {Meanwhile::kReplaced, Meanwhile::kRemoved}) {
    SCOPED_TRACE(meanwhile == Meanwhile::kReplaced ? "replaced" : "removed");
    told.clear();
    const std::string name = meanwhile == Meanwhile::kReplaced ? "SAVED.TXT" : "GONE.TXT";
    dir.Write(name, std::string(300, 'o'));
    std::unique_ptr<machine::OpenFile> file;
    ASSERT_EQ(telling().Open("\\" + name, open_mode::kReadWrite, file), 0);
    uint32_t put = 0;
    ASSERT_EQ(file->Write(reinterpret_cast<const uint8_t*>("NEW"), 3, put), 0);
    // Another program, as editors save: a new file renamed over the name.
    std::filesystem::remove(dir.path() / name);
    if (meanwhile == Meanwhile::kReplaced) {
      dir.Write("other.tmp", "another program's");
      std::filesystem::rename(dir.path() / "other.tmp", dir.path() / name);
    }
    EXPECT_EQ(file->Close(), machine::dos_error::kAccessDenied);
    if (meanwhile == Meanwhile::kReplaced) {
      EXPECT_EQ(dir.Read(name), "another program's");
    } else {
      EXPECT_FALSE(dir.Exists(name));
    }
    EXPECT_EQ(dir.Read(name + ".kestrum-changed"), "NEW" + std::string(297, 'o'));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(name + ".kestrum-changed"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("another program"), std::string::npos) << told[0];
  }
  EXPECT_EQ(HostNames(),
            (std::vector<std::string>{".KEEP.COM.kestrum-new", "GONE.TXT.kestrum-changed",
                                      "KEEP.COM", "SAVED.TXT", "SAVED.TXT.kestrum-changed"}));
}

// A user who is not root, writing a file of another owner that its group
// may write: the copy could not have the file's owner, so none is made and
// the file is changed in place, keeping its owner (a copy would have given
// the file to the writer).
TEST_F(HostDriveCopyKeeps, AFileWhoseOwnerTheCopyCannotHaveIsChangedInPlace) {
  const auto file = dir.Write("SHARED.DAT", std::string(300, 's'));
  ASSERT_EQ(::chown(file.c_str(), kUser, kGroup), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
  ASSERT_EQ(::chmod(dir.str().c_str(), 0777), 0);
  const ino_t before = Stat("SHARED.DAT").st_ino;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another user of the same group, in a process of its own.
    const gid_t groups[] = {kGroup};
    if (::setgroups(1, groups) != 0 || ::setgid(kGroup) != 0 || ::setuid(kUser + 2) != 0) {
      ::_exit(2);
    }
    ::_exit(Rewrite("\\SHARED.DAT", "NEW") == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "2: the user could not be changed; 1: the write failed";
  EXPECT_EQ(dir.Read("SHARED.DAT"), "NEW" + std::string(297, 's'));
  const struct stat after = Stat("SHARED.DAT");
  EXPECT_EQ(after.st_ino, before);
  EXPECT_EQ(after.st_uid, kUser);
  EXPECT_EQ(after.st_gid, kGroup);
  EXPECT_EQ(after.st_mode & 07777, 0664u);
}

// Root may write any file; what DOS shows read-only is what the owner may
// not write, whoever owns it.
TEST_F(HostDriveCopyKeeps, ForRootTheOwnersWriteBitSaysReadOnly) {
  const struct {
    const char* name;
    mode_t mode;
    bool readOnly;
  } cases[] = {{"OWNED.COM", 0644, false}, {"LOCKED.COM", 0444, true}, {"GROUP.COM", 0464, true}};
  for (const auto& c : cases) {
    const auto path = dir.Write(c.name, std::string(200, 'x'));
    ASSERT_EQ(::chown(path.c_str(), kUser, kGroup), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    machine::DirEntry e;
    ASSERT_EQ(telling().Lookup(std::string("\\") + c.name, e), 0);
    EXPECT_EQ((e.attr & attr::kReadOnly) != 0, c.readOnly);
    const machine::DosResult r = Rewrite(std::string("\\") + c.name, "NEW");
    if (c.readOnly) {
      EXPECT_EQ(r, machine::dos_error::kAccessDenied);
      continue;
    }
    ASSERT_EQ(r, 0);
    EXPECT_EQ(dir.Read(c.name), "NEW" + std::string(197, 'x'));
    EXPECT_EQ(Stat(c.name).st_uid, kUser);
    EXPECT_EQ(Stat(c.name).st_mode & 07777, c.mode);
    ASSERT_EQ(telling().Rename(std::string("\\") + c.name, "\\OWNED.KRX"), 0);
  }
  EXPECT_TRUE(dir.Exists("OWNED.KRX"));
}

}  // namespace
}  // namespace kestrum::test
