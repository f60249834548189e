// Where a screen file may point: a symbolic link, a pipe, an existing file
// with its own permissions. None of them is swapped for a new file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "machine/core/host_error.h"
#include "machine/video/screen_files.h"
#include "tests/support/required_tools.h"
#include "tests/support/shell.h"
#include "tests/support/test_machine.h"
#include "tests/support/xattr_folder.h"

namespace {

using kestrum::test::TempDir;
namespace fs = std::filesystem;

TEST(ScreenFileTargets, LinkIsKeptAndItsFileReplaced) {
  TempDir dir;
  dir.Write("real/screen.txt", "old");
  fs::create_symlink(dir.path() / "real/screen.txt", dir.path() / "link.txt");
  // A link to a file that is not there yet: the file is made where it leads.
  fs::create_symlink(dir.path() / "real/later.txt", dir.path() / "dangling.txt");

  machine::WriteFileWhole((dir.path() / "link.txt").string(), "new screen\n");
  machine::WriteFileWhole((dir.path() / "dangling.txt").string(), "later\n");

  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.txt"));
  EXPECT_EQ(dir.Read("real/screen.txt"), "new screen\n");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling.txt"));
  EXPECT_EQ(dir.Read("real/later.txt"), "later\n");
  // Nothing of the temporary file is left beside either.
  size_t count = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path() / "real")) ++count;
  EXPECT_EQ(count, 2u);
}

TEST(ScreenFileTargets, PipeIsWrittenNotReplaced) {
  TempDir dir;
  const std::string fifo = (dir.path() / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reading end is open first, so the writer neither blocks nor loses
  // what it writes; a line fits in the pipe's buffer.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_NO_THROW(machine::WriteFileWhole(fifo, "through the pipe\n"));
  char buffer[64] = {};
  const ssize_t n = ::read(reader, buffer, sizeof buffer);
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "through the pipe\n");
}

TEST(ScreenFileTargets, ReplacedFileKeepsItsPermissions) {
  TempDir dir;
  const fs::path file = dir.Write("screen.txt", "old");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  machine::WriteFileWhole(file.string(), "new");
  EXPECT_EQ(dir.Read("screen.txt"), "new");
  EXPECT_EQ(fs::status(file).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// As root: the owner, the ACL and a user's attribute stay with the name too.
TEST(ScreenFileTargets, ReplacedFileKeepsItsOwnerAclAndAttributes) {
  if (::geteuid() != 0) {
    if (kestrum::test::InCi()) GTEST_FAIL() << "needs root (chown to another user)";
    GTEST_SKIP() << "needs root (chown to another user); a failure in CI";
  }
  KESTRUM_REQUIRE_TOOLS("setfacl", "getfacl", "setfattr", "getfattr");
  TempDir dir;
  const kestrum::test::XattrFolder xattrs(dir);
  ASSERT_TRUE(xattrs.ok()) << xattrs.error();
  dir.Write("screen.txt", "old");
  const std::string in = "cd " + kestrum::test::ShellQuote(dir.str()) + " && ";
  ASSERT_EQ(kestrum::test::ShellStatus(in + "chown 4321:0 screen.txt && chmod 640 screen.txt && "
                                            "setfacl -m u:4322:rw screen.txt && "
                                            "setfattr -n user.note -v kept screen.txt"),
            0);
  const auto meta = [&] {
    return kestrum::test::ShellCapture(in +
                                       "stat -c '%u %g %a' screen.txt && getfacl -n "
                                       "screen.txt && getfattr -d screen.txt 2>&1");
  };
  const std::string before = meta();
  machine::WriteFileWhole((dir.path() / "screen.txt").string(), "new");
  EXPECT_EQ(dir.Read("screen.txt"), "new");
  EXPECT_EQ(meta(), before);
}

}  // namespace
