// The read-ahead of a host drive: what the workers read is handed out only
// for the file the listing showed and only while neither the host nor the
// drive changed it; a change makes the read fail or show the listed file,
// never another file's bytes; the bound holds.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "machine/core/host_calls.h"
#include "machine/drives/host/host_read_ahead.h"
#include "tests/machine/drives/host/host_drive_fixture.h"

namespace kestrum::test {
namespace {

namespace fs = std::filesystem;

const std::string kOld(300, 'o');  // longer than what is read ahead
const std::string kNew(300, 'n');
const std::string kOutside(300, 'x');

class ReadAheadTest : public HostDriveTest {
 protected:
  void SetUp() override {
    if (machine::HostReadAhead::WorkersForThisProcess() == 0) {
      GTEST_SKIP() << "one processor: the drive reads nothing ahead";
    }
    dir.Write("GAMES/A.COM", "first");
    dir.Write("GAMES/T.COM", kOld);
    dir.Write("GAMES/Z.COM", "last");
    drive_ = NewDrive({.readAhead = true, .readAheadStartFiles = 1});
  }

  // Lists GAMES and opens its first file, which sets the workers reading the
  // rest; waits until they are done.
  void ReadGamesAhead() {
    ASSERT_EQ(Names(*drive_, "\\GAMES").size(), 5u);
    std::unique_ptr<machine::OpenFile> file;
    ASSERT_EQ(drive_->Open("\\GAMES\\A.COM", machine::open_mode::kRead, file), 0);
    file->Close();
    ASSERT_TRUE(machine::SettleReadAhead(*drive_));
  }

  // All of T.COM as DOS reads it, in a small read and then the rest, or "".
  std::string ReadT() {
    std::unique_ptr<machine::OpenFile> file;
    if (drive_->Open("\\GAMES\\T.COM", machine::open_mode::kRead, file) != 0) return "";
    std::string out(kOld.size() + 10, '\0');
    uint32_t head = 0, rest = 0;
    auto* bytes = reinterpret_cast<uint8_t*>(out.data());
    if (file->Read(bytes, 30, head) != 0) return "";
    if (file->Read(bytes + head, static_cast<uint32_t>(out.size()) - head, rest) != 0) return "";
    file->Close();
    out.resize(head + rest);
    return out;
  }

  std::unique_ptr<machine::Drive> drive_;
};

// The first bytes of `path` (at most 8), when the open and the read made no
// call to the host on the program's thread; "<host called>" otherwise.
std::string ReadWithoutTheHost(machine::Drive& drive, const std::string& path) {
  const uint64_t before = machine::host_calls::Now().program;
  std::unique_ptr<machine::OpenFile> file;
  if (drive.Open(path, machine::open_mode::kRead, file) != 0) return "<no open>";
  uint8_t bytes[8];
  uint32_t got = 0;
  const bool read = file->Read(bytes, sizeof bytes, got) == 0;
  file->Close();
  if (machine::host_calls::Now().program != before) return "<host called>";
  return read ? std::string(reinterpret_cast<char*>(bytes), got) : "<no read>";
}

void Overwrite(const fs::path& path, const std::string& bytes) {
  std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(ReadAheadTest, HostChangesAfterTheReadShowTheListedFileOrFail) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& root, const fs::path& away)> change;
  };
  const Case cases[] = {
      {"rewritten in place",
       [](const fs::path& root, const fs::path&) { Overwrite(root / "GAMES/T.COM", kNew); }},
      {"replaced by a new file",
       [](const fs::path& root, const fs::path&) {
         std::ofstream(root / "GAMES/T.NEW", std::ios::binary) << kNew;
         fs::rename(root / "GAMES/T.NEW", root / "GAMES/T.COM");
       }},
      {"deleted", [](const fs::path& root, const fs::path&) { fs::remove(root / "GAMES/T.COM"); }},
      {"folder renamed away, a link left in its place",
       [](const fs::path& root, const fs::path& away) {
         fs::rename(root / "GAMES", away / "GAMES");
         Overwrite(away / "GAMES/T.COM", kOutside);
         fs::create_directory_symlink(away / "GAMES", root / "GAMES");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir.path() / "GAMES");
    fs::remove_all(outside.path() / "GAMES");
    SetUp();
    ReadGamesAhead();
    c.change(dir.path(), outside.path());
    const std::string seen = ReadT();
    EXPECT_TRUE(seen.empty() || seen == kOld) << seen.substr(0, 40);
  }
}

// A folder the workers list ahead comes with its files' first bytes. The
// program that takes that listing opens and reads them with no call to the
// host, and after a change on the host sees the listed file or a failed
// read; one that lists the folder anew sees what is there now; never bytes
// from outside the drive.
TEST_F(ReadAheadTest, FilesListedAheadShowTheListedFileOrFail) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& root, const fs::path& away)> change;
    std::vector<std::string> allowed;
  };
  const Case cases[] = {
      {"unchanged", [](const fs::path&, const fs::path&) {}, {kOld}},
      {"rewritten in place",
       [](const fs::path& root, const fs::path&) { Overwrite(root / "GAMES/T.COM", kNew); },
       {"", kOld}},
      {"replaced by a new file",
       [](const fs::path& root, const fs::path&) {
         std::ofstream(root / "GAMES/T.NEW", std::ios::binary) << kNew;
         fs::rename(root / "GAMES/T.NEW", root / "GAMES/T.COM");
       },
       {"", kOld, kNew}},
      {"deleted",
       [](const fs::path& root, const fs::path&) { fs::remove(root / "GAMES/T.COM"); },
       {"", kOld}},
      {"folder renamed away, a link left in its place",
       [](const fs::path& root, const fs::path& away) {
         fs::rename(root / "GAMES", away / "GAMES");
         Overwrite(away / "GAMES/T.COM", kOutside);
         fs::create_directory_symlink(away / "GAMES", root / "GAMES");
       },
       {"", kOld}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir.path() / "GAMES");
    fs::remove_all(outside.path() / "GAMES");
    SetUp();
    // A listing is trusted only for a folder last changed before the clock
    // tick the listing began in.
    fs::last_write_time(dir.path() / "GAMES",
                        fs::last_write_time(dir.path() / "GAMES") - std::chrono::seconds(10));
    drive_ = NewDrive({.readAhead = true, .readAheadStartFiles = 1, .readAheadFilesAtOnce = true});
    // The root's listing sends the workers on to GAMES.
    ASSERT_FALSE(Names(*drive_, "\\").empty());
    ASSERT_TRUE(machine::SettleReadAhead(*drive_));
    c.change(dir.path(), outside.path());
    if (c.allowed.size() == 1) {
      ASSERT_EQ(Names(*drive_, "\\GAMES").size(), 5u);
      EXPECT_EQ(ReadWithoutTheHost(*drive_, "\\GAMES\\A.COM"), "first");
    }
    const std::string seen = ReadT();
    EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), seen), c.allowed.end())
        << seen.substr(0, 40);
  }
}

// The workers open files as the program does: a folder swapped for a link
// to the outside before they come to it is never read through.
TEST_F(ReadAheadTest, WorkersNeverReadThroughAFolderSwappedForALink) {
  ASSERT_EQ(Names(*drive_, "\\GAMES").size(), 5u);
  fs::rename(dir.path() / "GAMES", outside.path() / "GAMES");
  Overwrite(outside.path() / "GAMES/T.COM", kOutside);
  fs::create_directory_symlink(outside.path() / "GAMES", dir.path() / "GAMES");
  std::unique_ptr<machine::OpenFile> file;
  EXPECT_NE(drive_->Open("\\GAMES\\A.COM", machine::open_mode::kRead, file), 0);
  machine::SettleReadAhead(*drive_);
  EXPECT_EQ(ReadT(), "");
}

// What the drive itself writes, renames or deletes is never served from the
// bytes read before.
TEST_F(ReadAheadTest, TheDrivesOwnChangesDropWhatTheyTouch) {
  struct Case {
    const char* what;
    std::function<void(machine::Drive&)> change;
    std::string expected;
  };
  const Case cases[] = {
      {"written",
       [](machine::Drive& d) {
         std::unique_ptr<machine::OpenFile> f;
         ASSERT_EQ(d.Open("\\GAMES\\T.COM", machine::open_mode::kReadWrite, f), 0);
         uint32_t n = 0;
         ASSERT_EQ(f->Write(reinterpret_cast<const uint8_t*>(kNew.data()), 300, n), 0);
         ASSERT_EQ(f->Close(), 0);
       },
       kNew},
      {"renamed away and created anew",
       [](machine::Drive& d) {
         ASSERT_EQ(d.Rename("\\GAMES\\T.COM", "\\GAMES\\T.KRX"), 0);
         std::unique_ptr<machine::OpenFile> f;
         ASSERT_EQ(d.Create("\\GAMES\\T.COM", 0, f), 0);
         uint32_t n = 0;
         ASSERT_EQ(f->Write(reinterpret_cast<const uint8_t*>(kNew.data()), 300, n), 0);
         ASSERT_EQ(f->Close(), 0);
       },
       kNew},
      {"deleted", [](machine::Drive& d) { ASSERT_EQ(d.Remove("\\GAMES\\T.COM"), 0); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir.path() / "GAMES");
    SetUp();
    ReadGamesAhead();
    c.change(*drive_);
    EXPECT_EQ(ReadT(), c.expected);
  }
}

// A change the drive makes to a file in place reaches its second link in
// another folder too: that folder's listing read ahead before the change is
// not taken, and the program sees the file as it is now.
TEST_F(ReadAheadTest, TheDrivesChangesDropListingsAheadOfASecondLink) {
  struct Case {
    const char* what;
    std::function<void(machine::Drive&)> change;
    std::string bytes;
    uint8_t readOnly;
  };
  const Case cases[] = {
      {"created anew over it",
       [](machine::Drive& d) {
         std::unique_ptr<machine::OpenFile> f;
         ASSERT_EQ(d.Create("\\GAMES\\T.COM", 0, f), 0);
         uint32_t n = 0;
         ASSERT_EQ(f->Write(reinterpret_cast<const uint8_t*>("new!"), 4, n), 0);
         ASSERT_EQ(f->Close(), 0);
       },
       "new!", 0},
      {"made read-only",
       [](machine::Drive& d) {
         ASSERT_EQ(d.SetAttributes("\\GAMES\\T.COM", machine::attr::kReadOnly), 0);
       },
       "old!", machine::attr::kReadOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir.path() / "GAMES");
    fs::remove_all(dir.path() / "LINKS");
    SetUp();
    dir.Write("GAMES/T.COM", "old!");
    dir.Write("LINKS/A.COM", "a");
    fs::create_hard_link(dir.path() / "GAMES/T.COM", dir.path() / "LINKS/L.COM");
    for (const char* folder : {"GAMES", "LINKS"}) {
      fs::last_write_time(dir.path() / folder,
                          fs::last_write_time(dir.path() / folder) - std::chrono::seconds(10));
    }
    drive_ = NewDrive({.readAhead = true, .readAheadStartFiles = 1, .readAheadFilesAtOnce = true});
    ASSERT_FALSE(Names(*drive_, "\\").empty());
    ASSERT_TRUE(machine::SettleReadAhead(*drive_));
    ASSERT_EQ(Names(*drive_, "\\GAMES").size(), 5u);
    c.change(*drive_);
    ASSERT_EQ(Names(*drive_, "\\LINKS").size(), 4u);
    machine::DirEntry entry;
    ASSERT_EQ(drive_->Lookup("\\LINKS\\L.COM", entry), 0);
    EXPECT_EQ(entry.attr & machine::attr::kReadOnly, c.readOnly);
    EXPECT_EQ(entry.size, c.bytes.size());
    std::unique_ptr<machine::OpenFile> file;
    ASSERT_EQ(drive_->Open("\\LINKS\\L.COM", machine::open_mode::kRead, file), 0);
    std::string seen(16, '\0');
    uint32_t got = 0;
    EXPECT_EQ(file->Read(reinterpret_cast<uint8_t*>(seen.data()), 16, got), 0);
    file->Close();
    EXPECT_EQ(seen.substr(0, got), c.bytes);
  }
}

// Many more files than the bound: what is held stays within it, and the
// files the program opens last are still read right.
TEST_F(ReadAheadTest, HeldFilesStayWithinTheBound) {
  const size_t count = machine::HostReadAhead::kMaxHeads + 500;
  for (size_t i = 0; i < count; ++i) dir.Write("MANY/F" + std::to_string(i) + ".COM", "b");
  ASSERT_EQ(Names(*drive_, "\\MANY").size(), count + 2);
  std::unique_ptr<machine::OpenFile> file;
  ASSERT_EQ(drive_->Open("\\MANY\\F0.COM", machine::open_mode::kRead, file), 0);
  file->Close();
  ASSERT_TRUE(machine::SettleReadAhead(*drive_));
  for (size_t i = 0; i < count; i += 97) {
    const std::string name = "\\MANY\\F" + std::to_string(i) + ".COM";
    ASSERT_EQ(drive_->Open(name, machine::open_mode::kRead, file), 0) << name;
    uint8_t byte = 0;
    uint32_t got = 0;
    EXPECT_EQ(file->Read(&byte, 1, got), 0);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(byte, 'b');
    file->Close();
  }
}

// A folder listed ahead with more files than the bound: no more first bytes
// are held than the bound, and its files past them still read right.
TEST_F(ReadAheadTest, AFolderListedAheadBeyondTheBoundHoldsNoMore) {
  const size_t count = machine::HostReadAhead::kMaxHeads + 300;
  fs::remove_all(dir.path() / "GAMES");
  for (size_t i = 0; i < count; ++i) dir.Write("MANY/F" + std::to_string(i) + ".COM", "b");
  fs::last_write_time(dir.path() / "MANY",
                      fs::last_write_time(dir.path() / "MANY") - std::chrono::seconds(10));
  drive_ = NewDrive({.readAhead = true, .readAheadStartFiles = 1, .readAheadFilesAtOnce = true});
  ASSERT_FALSE(Names(*drive_, "\\").empty());
  ASSERT_TRUE(machine::SettleReadAhead(*drive_));
  // Read with the listing, not yet taken: within the bound already.
  EXPECT_GT(machine::HeldReadAhead(*drive_), 0u);
  EXPECT_LE(machine::HeldReadAhead(*drive_), machine::HostReadAhead::kMaxHeads);
  ASSERT_EQ(Names(*drive_, "\\MANY").size(), count + 2);
  EXPECT_LE(machine::HeldReadAhead(*drive_), machine::HostReadAhead::kMaxHeads);
  for (size_t i = 0; i < count; i += 211) {
    const std::string name = "\\MANY\\F" + std::to_string(i) + ".COM";
    std::unique_ptr<machine::OpenFile> file;
    ASSERT_EQ(drive_->Open(name, machine::open_mode::kRead, file), 0) << name;
    uint8_t byte = 0;
    uint32_t got = 0;
    EXPECT_EQ(file->Read(&byte, 1, got), 0);
    EXPECT_EQ(byte, 'b') << name;
    file->Close();
  }
}

// Keeps the calling thread on the one processor it runs on, for a scope.
class OnOneProcessor {
 public:
  OnOneProcessor() {
    ok_ = sched_getaffinity(0, sizeof before_, &before_) == 0;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ok_ = ok_ && sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~OnOneProcessor() { sched_setaffinity(0, sizeof before_, &before_); }
  bool ok() const { return ok_; }

 private:
  cpu_set_t before_;
  bool ok_ = false;
};

// On one processor no thread reads ahead. Once the program reads files, its
// own listing of a folder holds the folder's first bytes: its opens and
// first reads there need no call to the host, and a file changed on the host
// after the listing shows the listed file or fails, as with the workers.
TEST_F(HostDriveTest, OnOneProcessorTheProgramsListingHoldsTheFirstBytes) {
  const OnOneProcessor pinned;
  ASSERT_TRUE(pinned.ok());
  ASSERT_EQ(machine::HostReadAhead::WorkersForThisProcess(), 0u);
  dir.Write("FIRST/A.COM", "a");
  dir.Write("GAMES/T.COM", kOld);
  dir.Write("GAMES/Z.COM", "last");
  const auto drive = NewDrive({.readAhead = true});
  std::unique_ptr<machine::OpenFile> file;
  ASSERT_EQ(drive->Open("\\FIRST\\A.COM", machine::open_mode::kRead, file), 0);
  file->Close();
  ASSERT_EQ(Names(*drive, "\\GAMES").size(), 4u);

  EXPECT_EQ(ReadWithoutTheHost(*drive, "\\GAMES\\Z.COM"), "last");

  Overwrite(dir.path() / "GAMES/T.COM", kNew);
  ASSERT_EQ(drive->Open("\\GAMES\\T.COM", machine::open_mode::kRead, file), 0);
  std::string seen(kOld.size(), '\0');
  uint32_t head = 0, rest = 0;
  auto* out = reinterpret_cast<uint8_t*>(seen.data());
  const bool whole = file->Read(out, 30, head) == 0 &&
                     file->Read(out + head, static_cast<uint32_t>(seen.size()) - head, rest) == 0;
  file->Close();
  if (whole) {
    EXPECT_EQ(seen.substr(0, head + rest), kOld);
  }
  EXPECT_EQ(seen.substr(0, head), kOld.substr(0, head));
}

TEST(ReadAheadBound, FoldersQueuedBeyondTheBoundLetTheOldestGo) {
  TempDir root;
  machine::HostSandbox sandbox(root.str());
  machine::HostReadAhead ahead(sandbox, 1, 1);
  for (int folder = 0; folder < 3; ++folder) {
    std::vector<machine::HostReadAhead::Job> jobs(machine::HostReadAhead::kMaxHeads / 2 + 1);
    for (size_t i = 0; i < jobs.size(); ++i) {
      jobs[i].rel = "D" + std::to_string(folder) + "/F" + std::to_string(i);
    }
    ahead.Want(std::move(jobs));
    EXPECT_LE(ahead.Held(), machine::HostReadAhead::kMaxHeads);
  }
  ahead.Settle();
}

// Folders PREFIX0, PREFIX1, ... of `files` small files each; their names.
std::vector<std::string> MakeFolders(const TempDir& root, const std::string& prefix, int count,
                                     int files) {
  std::vector<std::string> folders;
  for (int d = 0; d < count; ++d) {
    folders.push_back(prefix + std::to_string(d));
    for (int f = 0; f < files; ++f) root.Write(folders.back() + "/F" + std::to_string(f), "x");
  }
  return folders;
}

// A folder NEXT of one file, last changed well before any listing of it.
void MakeNext(const TempDir& root) {
  root.Write("NEXT/A", "a");
  fs::last_write_time(root.path() / "NEXT",
                      fs::last_write_time(root.path() / "NEXT") - std::chrono::seconds(10));
}

// The program may queue a folder's folders just as a worker that listed the
// folder queued them: each is then listed twice at once. Over many such
// times the workers still list what the walk comes to next.
TEST(ReadAheadBound, FoldersQueuedTwiceStillLeaveRoomToListAhead) {
  TempDir root;
  const std::vector<std::string> folders = MakeFolders(root, "R/S", 4, 300);
  MakeNext(root);
  machine::HostSandbox sandbox(root.str());
  machine::HostReadAhead ahead(sandbox, 4, 1);
  struct stat st {};
  for (int round = 0; round < 40; ++round) {
    ahead.ListFrom({"ELSEWHERE"});
    ahead.ListedOnPath("R", folders);
    ahead.ListedOnPath("R", folders);
    ahead.Settle();
    for (const std::string& folder : folders) {
      ASSERT_EQ(::stat((root.path() / folder).c_str(), &st), 0);
      ahead.TakeListing(folder, st);
    }
  }
  ahead.ListFrom({"NEXT"});
  ahead.Settle();
  ASSERT_EQ(::stat((root.path() / "NEXT").c_str(), &st), 0);
  EXPECT_NE(ahead.TakeListing("NEXT", st), nullptr);
}

// Listings the walk never takes (of folders it cannot go into, say) that
// fill the bound do not stop the listing ahead for good: once the program
// misses a folder, the oldest go and the workers list ahead again.
TEST(ReadAheadBound, ListingsNeverTakenDoNotStopTheListingAhead) {
  TempDir root;
  std::vector<std::string> folders = MakeFolders(root, "D", 10, 600);
  ASSERT_GT(10 * 600, machine::HostReadAhead::kMaxListedEntries);
  MakeNext(root);
  folders.push_back("NEXT");
  machine::HostSandbox sandbox(root.str());
  machine::HostReadAhead ahead(sandbox, 4, 1);
  ahead.ListFrom(folders);
  ahead.Settle();
  struct stat st {};
  ASSERT_EQ(::stat((root.path() / "NEXT").c_str(), &st), 0);
  // The bound stopped the workers before NEXT: the program misses it.
  ASSERT_EQ(ahead.TakeListing("NEXT", st), nullptr);
  ahead.Settle();
  EXPECT_NE(ahead.TakeListing("NEXT", st), nullptr);
}

}  // namespace
}  // namespace kestrum::test
