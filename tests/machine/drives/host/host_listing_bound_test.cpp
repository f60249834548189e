// The bound on held listings: folders let go come back with the names, order
// and attributes they had, and host changes made meanwhile are seen.
#include <sys/xattr.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "machine/drives/host/host_listing.h"
#include "tests/machine/drives/host/host_drive_fixture.h"
#include "tests/support/xattr_folder.h"

namespace kestrum::test {
namespace {

namespace attr = machine::attr;
using Strings = std::vector<std::string>;
using machine::HostListings;

constexpr size_t kFolders = HostListings::kMaxListings + 20;

// Past the file system's clock tick, so that listings made now trust the
// stamps of what was made before.
void LetTheClockTick() {
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

class ListingBoundTest : public HostDriveTest {
 protected:
  void MakeFolders() {
    for (size_t i = 0; i < kFolders; ++i) dir.Mkdir("f" + std::to_string(i));
  }
  // Lists every other folder, more than the listings held.
  void ListAllFolders() {
    for (size_t i = 0; i < kFolders; ++i) {
      ASSERT_EQ(Names("\\F" + std::to_string(i)), (Strings{".", ".."})) << i;
    }
  }
  uint8_t AttrOf(const std::string& path) { return LookupOk(path).attr; }
};

TEST_F(ListingBoundTest, HeldListingsStayBoundedAndASearchKeepsItsSnapshot) {
  MakeFolders();
  machine::HostSandbox sandbox(dir.str());
  HostListings listings(sandbox);
  const machine::HostDir* first = nullptr;
  ASSERT_EQ(listings.Get("f0", first), 0);
  const std::shared_ptr<const machine::DirListing> held = first->listing;
  const machine::HostDir* d = nullptr;
  for (size_t i = 1; i < kFolders; ++i) ASSERT_EQ(listings.Get("f" + std::to_string(i), d), 0);
  EXPECT_LE(listings.HeldListings(), HostListings::kMaxListings);
  ASSERT_EQ(listings.Get("f0", d), 0);
  EXPECT_EQ(d->listing, held);
  // One let go is made again, as a new snapshot.
  ASSERT_EQ(listings.Get("f1", d), 0);
  ASSERT_EQ(listings.Get("f1", first), 0);
  EXPECT_EQ(d, first);
}

TEST_F(ListingBoundTest, AFolderLetGoKeepsItsNamesOrderAndAttributes) {
  const XattrFolder xattrs(dir);
  ASSERT_TRUE(xattrs.ok()) << xattrs.error();
  dir.Write("keep/readme.txt", "r");
  dir.Write("keep/longname1.txt", "l");
  dir.Write("keep/b.txt", "b");
  const auto hidden = dir.Write("keep/a.txt", "a");
  ASSERT_EQ(lsetxattr(hidden.c_str(), "user.DOSATTRIB", "0x2", 3, 0), 0);
  MakeFolders();
  LetTheClockTick();

  const Strings names{".", "..", "A.TXT", "B.TXT", "LONGNA~1.TXT", "README.TXT"};
  ASSERT_EQ(Names("\\KEEP"), names);
  // A rename keeps its place in the search order, also once let go.
  ASSERT_EQ(drive().Rename("\\KEEP\\B.TXT", "\\KEEP\\Z.TXT"), 0);
  ListAllFolders();
  const Strings renamed{".", "..", "A.TXT", "Z.TXT", "LONGNA~1.TXT", "README.TXT"};
  EXPECT_EQ(Names("\\KEEP"), renamed);
  EXPECT_EQ(AttrOf("\\KEEP\\A.TXT"), attr::kHidden);
  LetTheClockTick();

  // Let go again: the stored attribute comes back without the folder changing.
  ListAllFolders();
  EXPECT_EQ(Names("\\KEEP"), renamed);
  EXPECT_EQ(AttrOf("\\KEEP\\A.TXT"), attr::kHidden);

  // Changed on the host while let go: a new attribute byte is read, the names
  // handed out stay with their files and new files come last.
  ListAllFolders();
  ASSERT_EQ(lsetxattr(hidden.c_str(), "user.DOSATTRIB", "0x4", 3, 0), 0);
  EXPECT_EQ(Names("\\KEEP"), renamed);
  EXPECT_EQ(AttrOf("\\KEEP\\A.TXT"), attr::kSystem);
  ListAllFolders();
  dir.Write("keep/README.TXT", "twin");
  dir.Write("keep/longname0.txt", "l0");
  EXPECT_EQ(Names("\\KEEP"), (Strings{".", "..", "A.TXT", "Z.TXT", "LONGNA~1.TXT", "README.TXT",
                                      "README~1.TXT", "LONGNA~2.TXT"}));
  EXPECT_EQ(ReadDos("\\KEEP\\README.TXT"), "r");
  EXPECT_EQ(ReadDos("\\KEEP\\LONGNA~1.TXT"), "l");
  EXPECT_EQ(ReadDos("\\KEEP\\README~1.TXT"), "twin");

  // Gone on the host while let go: gone on the drive.
  ListAllFolders();
  std::filesystem::remove_all(dir.path() / "keep");
  std::shared_ptr<const machine::DirListing> listing;
  EXPECT_EQ(drive().List("\\KEEP", listing), machine::dos_error::kPathNotFound);
}

TEST_F(ListingBoundTest, AFolderLetGoListsAgainInItsOrderWithItsAliases) {
  // Made out of name order, so that the host's own order tells nothing.
  const Strings hosts{"m.txt", "long name two.txt", "c.txt", "x.com", "long name one.txt",
                      "a.exe", "LONG NAME ONE.TXT", "k.sys"};
  for (const std::string& h : hosts) dir.Write("keep/" + h, h);
  MakeFolders();
  LetTheClockTick();
  const Strings first = Names("\\KEEP");
  ASSERT_EQ(first.size(), hosts.size() + 2);
  Strings contents;
  for (size_t i = 2; i < first.size(); ++i) contents.push_back(ReadDos("\\KEEP\\" + first[i]));

  ListAllFolders();
  EXPECT_EQ(Names("\\KEEP"), first);
  // Each name still leads to its own file, aliases of case twins included.
  for (size_t i = 2; i < first.size(); ++i) {
    EXPECT_EQ(ReadDos("\\KEEP\\" + first[i]), contents[i - 2]) << first[i];
  }

  // A file gone while let go leaves the others where they were.
  ListAllFolders();
  std::filesystem::remove(dir.path() / "keep" / "c.txt");
  LetTheClockTick();
  Strings without = first;
  std::erase(without, "C.TXT");
  EXPECT_EQ(Names("\\KEEP"), without);
  ListAllFolders();
  EXPECT_EQ(Names("\\KEEP"), without);
}

// The records of folders let go have a bound of their own: past it the
// oldest go, and such a folder lists again as it would the first time.
TEST_F(ListingBoundTest, RecordsOfFoldersLetGoStayWithinTheirBound) {
  for (size_t i = 0; i < kFolders; ++i) {
    dir.Write("f" + std::to_string(i) + "/long file name " + std::to_string(i) + ".txt", "x");
    dir.Write("f" + std::to_string(i) + "/LONG FILE NAME " + std::to_string(i) + ".TXT", "y");
  }
  LetTheClockTick();
  machine::HostSandbox sandbox(dir.str());
  constexpr size_t kBound = 4096;
  HostListings listings(sandbox, kBound);
  const auto namesOf = [&listings](const std::string& rel) {
    const machine::HostDir* d = nullptr;
    Strings out;
    if (listings.Get(rel, d) != 0) return out;
    for (const machine::HostEntry& e : d->entries) out.push_back(e.dosName + "=" + e.hostName);
    return out;
  };
  std::vector<Strings> first;
  for (size_t i = 0; i < kFolders; ++i) {
    first.push_back(namesOf("f" + std::to_string(i)));
    ASSERT_EQ(first.back().size(), 2u);
    EXPECT_LE(listings.RecordBytes(), kBound);
  }
  EXPECT_GT(listings.RecordBytes(), 0u);
  for (size_t i = 0; i < kFolders; ++i) EXPECT_EQ(namesOf("f" + std::to_string(i)), first[i]) << i;
}

}  // namespace
}  // namespace kestrum::test
