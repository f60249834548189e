/*
 * Plants symbolic links in a drive's host folder and checks that DOS paths can neither leave the
 * folder through them nor change anything through them. SetUp builds the links before each test,
 * with targets outside the drive, inside it, above a subfolder and nowhere. The tests then work
 * through DOS calls and check the result on the host side, in both the drive's folder and the
 * outside one.
 */
#include <unistd.h>

#include <filesystem>

#include "tests/machine/drives/host/host_drive_fixture.h"

namespace kestrum::test {
namespace {

namespace attr = machine::attr;
namespace err = machine::dos_error;
using Strings = std::vector<std::string>;

class SandboxTest : public HostDriveTest {
 protected:
  void SetUp() override {
    outside.Write("secret.txt", "outside");
    outside.Write("outdir/inner.txt", "outside too");
    dir.Write("real.txt", "inside");
    dir.Write("folder/deep.txt", "deep");
    Link(outside.path() / "secret.txt", "tofile");
    Link(outside.path() / "outdir", "todir");
    // A relative target is resolved from the folder that holds the link, so this climbs out of the
    // drive and down into the outside folder, which works because the two are siblings.
    Link("../" + outside.path().filename().string(), "relout");
    Link("real.txt", "alias.txt");
    Link("folder", "inlink");
    Link("..", "folder/up");
    Link("nowhere", "dangling");
    // These two host names are already in DOS form, so a create, rename or mkdir of that DOS name
    // runs into the link itself.
    Link(outside.path() / "secret.txt", "SECRET.TXT");
    Link(outside.path() / "outdir", "OUTDIR");
  }
  void Link(const std::filesystem::path& target, const std::string& at) {
    std::filesystem::create_symlink(target, dir.path() / at);
  }
};

TEST_F(SandboxTest, LinksOutsideAndLinksToFoldersAreNotListedAndLeadNowhere) {
  // Of the eight links in the root just alias.txt shows: its target is inside the drive and is a
  // plain file.
  EXPECT_EQ(Names("\\"), (Strings{"ALIAS.TXT", "FOLDER", "REAL.TXT"}));
  EXPECT_EQ(ReadDos("\\TOFILE"), "<error 2>");
  EXPECT_EQ(Names("\\TODIR"), Strings{});
  EXPECT_EQ(ReadDos("\\TODIR\\INNER.TXT"), "<error 3>");
  EXPECT_EQ(ReadDos("\\RELOUT\\SECRET.TXT"), "<error 3>");
  EXPECT_EQ(ReadDos("\\DANGLING"), "<error 2>");
  // A folder of the drive is there once, under its own name only.
  EXPECT_EQ(Names("\\INLINK"), Strings{});
  EXPECT_EQ(ReadDos("\\INLINK\\DEEP.TXT"), "<error 3>");
}

TEST_F(SandboxTest, NothingIsWrittenThroughALink) {
  // The names of the links outside are free for DOS, but not on the host.
  EXPECT_EQ(CreateDos("\\SECRET.TXT", "overwritten"), err::kAccessDenied);
  EXPECT_EQ(drive().MakeDirectory("\\OUTDIR"), err::kAccessDenied);
  // A refused rename must also leave its source, which is checked below under the old name.
  EXPECT_EQ(drive().Rename("\\REAL.TXT", "\\SECRET.TXT"), err::kAccessDenied);
  EXPECT_EQ(CreateDos("\\OUTDIR\\INNER.TXT", "x"), err::kPathNotFound);
  EXPECT_EQ(outside.Read("secret.txt"), "outside");
  EXPECT_EQ(dir.Read("real.txt"), "inside");

  // A link inside reads its target but changes nothing.
  EXPECT_EQ(ReadDos("\\ALIAS.TXT"), "inside");
  EXPECT_EQ(LookupOk("\\ALIAS.TXT").attr & attr::kReadOnly, attr::kReadOnly);
  std::unique_ptr<machine::OpenFile> f;
  EXPECT_EQ(drive().Open("\\ALIAS.TXT", machine::open_mode::kReadWrite, f), err::kAccessDenied);
  EXPECT_EQ(CreateDos("\\ALIAS.TXT", "x"), err::kAccessDenied);
  EXPECT_EQ(drive().Remove("\\ALIAS.TXT"), err::kAccessDenied);
  EXPECT_EQ(drive().Rename("\\ALIAS.TXT", "\\OTHER.TXT"), err::kAccessDenied);
  EXPECT_EQ(drive().SetAttributes("\\ALIAS.TXT", attr::kHidden), err::kAccessDenied);
  ASSERT_EQ(drive().Open("\\ALIAS.TXT", machine::open_mode::kRead, f), 0);
  // 0x21 is the DOS date 1 January 1980: year 0, month 1 << 5, day 1. A handle that may read
  // through the link still may not stamp the target.
  EXPECT_EQ(f->SetTime(0, 0x21), err::kAccessDenied);
  f->Close();

  // Nor through a link to a folder inside.
  EXPECT_EQ(CreateDos("\\INLINK\\NEW.TXT", "x"), err::kPathNotFound);
  EXPECT_EQ(drive().Remove("\\INLINK\\DEEP.TXT"), err::kPathNotFound);
  EXPECT_EQ(drive().RemoveDirectory("\\INLINK"), err::kPathNotFound);
  EXPECT_FALSE(dir.Exists("folder/NEW.TXT"));
  EXPECT_EQ(dir.Read("folder/deep.txt"), "deep");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "alias.txt"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "inlink"));
}

TEST_F(SandboxTest, ALinkBackUpTheTreeEndsThere) {
  EXPECT_EQ(Names("\\FOLDER"), (Strings{".", "..", "DEEP.TXT"}));
  // UP points at the drive's own root, so following it would nest FOLDER\UP\FOLDER\UP without end.
  EXPECT_EQ(Names("\\FOLDER\\UP"), Strings{});
  EXPECT_EQ(ReadDos("\\FOLDER\\UP\\REAL.TXT"), "<error 3>");
}

TEST_F(SandboxTest, AHostFolderSwappedForALinkIsNotEntered) {
  // Listing first makes the drive know FOLDER as a real folder before the host swaps it.
  ASSERT_EQ(Names("\\FOLDER"), (Strings{".", "..", "DEEP.TXT"}));
  std::filesystem::rename(dir.path() / "folder", dir.path() / "moved");
  // The outside folder has a secret.txt at its top, so error 3 below means the folder was refused,
  // not that the file was missing.
  Link(outside.path(), "folder");
  EXPECT_EQ(ReadDos("\\FOLDER\\SECRET.TXT"), "<error 3>");
  EXPECT_EQ(CreateDos("\\FOLDER\\NEW.TXT", "x"), err::kPathNotFound);
  EXPECT_FALSE(outside.Exists("NEW.TXT"));
}

}  // namespace
}  // namespace kestrum::test
