// Member names as hostile archives give them: nothing reaches outside the
// drive, no two members hide behind one name, and each keeps a layer name
// that leads back to it alone.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "machine/drives/archive/archive_drive.h"
#include "machine/drives/archive/archive_tree.h"

namespace machine::archive {
namespace {

// Builds a member whose bytes were read, which is what a set `data` stands for; the locked member
// further down has none.
Member File(const std::string& name, const std::string& bytes) {
  Member m;
  m.name = name;
  m.data = std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end());
  return m;
}

// Every file of the tree: its DOS path, its bytes and its layer name.
struct Seen {
  std::string dosPath, bytes, layer;
};

// Goes depth first in listing order and records a folder's files where the folder stands, since
// the cases compare by index. A failed ASSERT returns only from the current call, so the callers
// up the recursion carry on.
void Walk(Drive& drive, const std::string& dir, std::vector<Seen>& out) {
  std::shared_ptr<const DirListing> listing;
  ASSERT_EQ(drive.List(dir, listing), dos_error::kNone) << dir;
  for (const DirEntry& e : listing->entries) {
    // Following these two would lead the walk back into folders it is already in, without end.
    if (e.name == "." || e.name == "..") continue;
    const std::string path = (dir == "\\" ? "\\" : dir + "\\") + e.name;
    if (e.attr & attr::kDirectory) {
      Walk(drive, path, out);
      continue;
    }
    std::unique_ptr<OpenFile> file;
    ASSERT_EQ(drive.Open(path, open_mode::kRead, file), dos_error::kNone) << path;
    // Zeros at full size, so a short read shows up as wrong bytes in the comparison.
    std::string bytes(file->Size(), '\0');
    uint32_t got = 0;
    file->Read(reinterpret_cast<uint8_t*>(bytes.data()), file->Size(), got);
    out.push_back({path, bytes, drive.MemberOf(path)});
  }
}

TEST(ArchiveTree, HostileNamesStayInsideAndNeverCollide) {
  // ".." is dropped, not applied: ./a/../b.com keeps its folder and becomes a/b.com. DOS names
  // ignore case and layer names do not, so x.com needs the alias X~2.COM yet keeps x.com as its
  // layer, while the exact repeat of X.COM becomes X.COM#2. Because # marks repeats and % starts
  // an escape, a name's own % turns into %25 and its # into %23.
  const struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> members;  // name, bytes
    std::vector<Seen> expected;
  } cases[] = {
      {"parent and absolute paths are cut to what lies inside",
       {{"../../evil.com", "e"}, {"/abs/X.COM", "a"}, {"./a/../b.com", "b"}},
       {{"\\EVIL.COM", "e", "evil.com"},
        {"\\ABS\\X.COM", "a", "abs/X.COM"},
        {"\\A\\B.COM", "b", "a/b.com"}}},
      {"backslashes part folders as slashes do",
       {{"DOS\\SUB\\F.COM", "f"}},
       {{"\\DOS\\SUB\\F.COM", "f", "DOS/SUB/F.COM"}}},
      {"a second member of one name is kept under an alias and a layer of its own",
       {{"X.COM", "1"}, {"X.COM", "2"}, {"x.com", "3"}},
       {{"\\X.COM", "1", "X.COM"}, {"\\X~1.COM", "2", "X.COM#2"}, {"\\X~2.COM", "3", "x.com"}}},
      {"a file and a folder of one name are both there",
       {{"A", "file"}, {"A/IN.COM", "in"}},
       {{"\\A", "file", "A"}, {"\\A#2~1\\IN.COM", "in", "A#2/IN.COM"}}},
      {"bytes that are not UTF-8 are code page 437 (80h is C cedilla), long names get aliases",
       {{std::string("\x80\xFF") + "verylongname.com", "c"}},
       {{"\\\x80VERYL~1.COM", "c", "\xC3\x87\xC2\xA0verylongname.com"}}},
      {"% and # in names are escaped in layer names",
       {{"100%#1.COM", "p"}},
       {{"\\100%#1.COM", "p", "100%25%231.COM"}}},
      {"a member named only by separators still has a name",
       {{"//", "n"}},
       {{"\\UNNAMED", "n", "unnamed"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Contents contents;
    contents.format = "zip";
    for (const auto& [name, bytes] : c.members) contents.members.push_back(File(name, bytes));
    auto tree = std::make_shared<const Tree>(std::move(contents), false);
    auto drive = MakeArchiveDrive(tree, {});
    std::vector<Seen> seen;
    Walk(*drive, "\\", seen);
    ASSERT_EQ(seen.size(), c.expected.size());
    std::set<std::string> layers;
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].dosPath, c.expected[i].dosPath);
      EXPECT_EQ(seen[i].bytes, c.expected[i].bytes) << seen[i].dosPath;
      EXPECT_EQ(seen[i].layer, c.expected[i].layer) << seen[i].dosPath;
      EXPECT_TRUE(layers.insert(seen[i].layer).second) << "two files share " << seen[i].layer;
      // The way back: MemberOfLayer gives an index into the members, and the length found there
      // must match. For A and A/IN.COM, with 4 bytes and 2, a mix-up would show.
      EXPECT_EQ(tree->contents()
                    .members[static_cast<size_t>(tree->MemberOfLayer(seen[i].layer))]
                    .data->size(),
                seen[i].bytes.size());
    }
  }
}

TEST(ArchiveTree, TheDriveIsWriteProtectedAndListsNoUnreadMember) {
  Contents contents;
  contents.members.push_back(File("A.COM", "abc"));
  // Has a `problem` and no `data`, so it must be absent from the drive and not pass for an empty
  // file.
  Member locked;
  locked.name = "LOCKED.COM";
  locked.problem = "encrypted: not scanned";
  contents.members.push_back(locked);
  auto drive = MakeArchiveDrive(std::make_shared<const Tree>(std::move(contents)), {});
  EXPECT_TRUE(drive->IsWriteProtected());
  DirEntry entry;
  EXPECT_EQ(drive->Lookup("\\LOCKED.COM", entry), dos_error::kFileNotFound);
  std::unique_ptr<OpenFile> file;
  EXPECT_EQ(drive->Create("\\NEW.COM", 0, file), dos_error::kWriteProtect);
  EXPECT_EQ(drive->Rename("\\A.COM", "\\A.KRX"), dos_error::kWriteProtect);
  EXPECT_EQ(drive->Remove("\\A.COM"), dos_error::kWriteProtect);
  // Opening for writing succeeds; the refusal comes with the write itself. `wrote` starts at 1 so
  // that finding 0 proves Write set it.
  ASSERT_EQ(drive->Open("\\A.COM", open_mode::kReadWrite, file), dos_error::kNone);
  uint32_t wrote = 1;
  const uint8_t byte = 0;
  EXPECT_EQ(file->Write(&byte, 1, wrote), dos_error::kWriteProtect);
  EXPECT_EQ(wrote, 0u);
  // A missing folder on the way gives a different error from a missing file in a folder that
  // exists.
  EXPECT_EQ(drive->Lookup("\\NOPE\\A.COM", entry), dos_error::kPathNotFound);
}

}  // namespace
}  // namespace machine::archive
