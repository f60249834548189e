// A file the drive changes in place updates its own entry of the folder's
// held listing: after each change the listing matches a fresh drive's
// listing of the same folder, entry for entry, with and without read-ahead.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <ctime>

#include <functional>

#include "tests/machine/drives/host/host_drive_fixture.h"

namespace kestrum::test {
namespace {

namespace err = machine::dos_error;

// A failed List is recorded and yields an empty vector, so the caller goes on without touching a
// null listing. The entries are returned as a copy, which a later change to the drive can't alter.
std::vector<machine::DirEntry> Entries(machine::Drive& d, const std::string& folder) {
  std::shared_ptr<const machine::DirListing> listing;
  EXPECT_EQ(d.List(folder, listing), 0) << folder;
  return listing ? listing->entries : std::vector<machine::DirEntry>{};
}

// Entries are joined in listing order, so comparing two of these strings checks the order as well
// as each name, attribute, size and stamp.
std::string Describe(const std::vector<machine::DirEntry>& entries) {
  std::string out;
  for (const auto& e : entries) {
    out += e.name + " a" + std::to_string(e.attr) + " s" + std::to_string(e.size) + " t" +
           std::to_string(e.time) + " d" + std::to_string(e.date) + "\n";
  }
  return out;
}

// Opens `path` for writing, does `change` with it, and closes it.
void Change(machine::Drive& d, const std::string& path,
            const std::function<void(machine::OpenFile&)>& change) {
  std::unique_ptr<machine::OpenFile> f;
  ASSERT_EQ(d.Open(path, machine::open_mode::kReadWrite, f), 0) << path;
  // An ASSERT that fails inside `change` returns only from that callable, so the close below still
  // runs.
  change(*f);
  ASSERT_EQ(f->Close(), 0) << path;
}

void Append(machine::OpenFile& f, const std::string& bytes) {
  uint32_t at = 0, put = 0;
  ASSERT_EQ(f.Seek(0, machine::SeekOrigin::kEnd, at), 0);
  ASSERT_EQ(f.Write(reinterpret_cast<const uint8_t*>(bytes.data()),
                    static_cast<uint32_t>(bytes.size()), put),
            0);
  // Checked apart from the return code, so that a short write shows up here and not later as a
  // wrong size.
  ASSERT_EQ(put, bytes.size());
}

TEST(HostListingRefresh, ChangedFilesKeepTheHeldListingEqualToAFreshOne) {
  struct Case {
    const char* what;
    const char* path;
    std::function<void(machine::Drive&, TempDir&)> change;
    uint32_t size;  // of the changed file afterwards
  };
  const std::vector<Case> cases = {
      {"lines appended to a long-named file, one open each", "\\LONGRE~1.RPT",
       [](machine::Drive& d, TempDir&) {
         // Each round is an open, append and close of its own, so the entry is updated five times:
         // 3 bytes of "hdr" plus 5 * 6 gives 33.
         for (int i = 0; i < 5; ++i) {
           Change(d, "\\LONGRE~1.RPT", [](machine::OpenFile& f) { Append(f, "line\r\n"); });
         }
       },
       3 + 5 * 6},
      {"only a stamp set for the close", "\\DATA.BIN",
       [](machine::Drive& d, TempDir&) {
         Change(d, "\\DATA.BIN",
                [](machine::OpenFile& f) { ASSERT_EQ(f.SetTime(0x6000, 0x1C21), 0); });
       },
       4},
      {"bytes overwritten in the middle, which goes through a copy", "\\DATA.BIN",
       [](machine::Drive& d, TempDir&) {
         Change(d, "\\DATA.BIN", [](machine::OpenFile& f) {
           uint32_t at = 0, put = 0;
           // From offset 1 of "data" the six bytes replace three and add three, leaving "dXYZ123",
           // 7 bytes long.
           ASSERT_EQ(f.Seek(1, machine::SeekOrigin::kStart, at), 0);
           ASSERT_EQ(f.Write(reinterpret_cast<const uint8_t*>("XYZ123"), 6, put), 0);
         });
       },
       7},
      {"a file replaced on the host behind the listing, then written", "\\DATA.BIN",
       [](machine::Drive& d, TempDir& host) {
         host.Write("swap.tmp", "replaced!");
         // The name now leads to a different host file than the one listed. Its 9 bytes plus the
         // appended one make 10.
         ASSERT_EQ(::rename((host.str() + "/swap.tmp").c_str(), (host.str() + "/DATA.BIN").c_str()),
                   0);
         Change(d, "\\DATA.BIN", [](machine::OpenFile& f) { Append(f, "+"); });
       },
       10},
  };
  for (const bool readAhead : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (readAhead ? ", reading ahead" : ""));
      TempDir folder;
      folder.Write("long report name.rpt", "hdr");
      folder.Write("DATA.BIN", "data");
      folder.Write("b.com", std::string(300, 'b'));
      folder.Write("ZZ.TXT", "z");
      folder.Write("SUB/IN.COM", "in");
      // A folder changed within the clock tick of its listing is listed
      // again at every look; an older one is trusted as held.
      const struct timespec past[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
      // Must follow the last Write above, since creating a file stamps the folder anew. The access
      // time is left alone.
      ASSERT_EQ(::utimensat(AT_FDCWD, folder.str().c_str(), past, 0), 0);
      const auto d = machine::MakeHostDrive(folder.str(), {.readAhead = readAhead});
      // Listing before the change gives the drive a held listing to update; without it the
      // comparison below would prove nothing.
      const std::string before = Describe(Entries(*d, "\\"));
      c.change(*d, folder);
      const auto held = Entries(*d, "\\");
      // This second drive has listed nothing yet, so its entries come from the host as it is now.
      const auto fresh = Entries(*machine::MakeHostDrive(folder.str(), {}), "\\");
      EXPECT_EQ(Describe(held), Describe(fresh)) << "before:\n" << before;
      machine::DirEntry e;
      ASSERT_EQ(d->Lookup(c.path, e), err::kNone);
      // Two listings could agree and both be wrong, so the size is also checked against a fixed
      // number.
      EXPECT_EQ(e.size, c.size);
    }
  }
}

}  // namespace
}  // namespace kestrum::test
