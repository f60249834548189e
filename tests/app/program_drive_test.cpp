// The program's own drive among the user's drives: a letter the user's hard
// disk already holds is refused, never mounted over.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "machine/core/host_error.h"
#include "machine/dos/dos.h"
#include "tests/support/fat_test_support.h"
#include "tests/support/kestrum_binary.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

// A hard-disk image whose one FAT16 partition starts at sector 63.
std::string OnePartitionDisk(const TempDir& dir) {
  constexpr uint32_t kSectors = 16 * 63 * 40, kFirst = 63, kCount = kSectors - kFirst;
  const std::string path = (dir.path() / "hdd.img").string();
  { std::ofstream(path, std::ios::binary).seekp(kSectors * 512 - 1).put('\0'); }
  if (Shell("mkfs.fat -F 16 --offset=63 " + Quote(path) + " " + std::to_string(kCount / 2) +
            " >/dev/null 2>&1") != 0) {
    return {};
  }
  uint8_t mbr[512] = {};
  mbr[0x1BE + 4] = 0x06;
  std::memcpy(mbr + 0x1BE + 8, &kFirst, 4);
  std::memcpy(mbr + 0x1BE + 12, &kCount, 4);
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  std::fstream(path, std::ios::binary | std::ios::in | std::ios::out)
      .write(reinterpret_cast<const char*>(mbr), 512);
  return path;
}

// While it lives, writes past `bytes` into any file fail (EFBIG) instead of
// ending the process, as on a disk with that much room left.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
};

TEST(ProgramDrive, ProgramFileThatCannotBeWrittenIsAnIoErrorAndLeavesNothing) {
  TestMachine tm;
  try {
    const FileSizeLimit limit(1024);
    tm.Start();
    ADD_FAILURE() << "started without its program file";
  } catch (const machine::HostError& e) {
    EXPECT_EQ(e.status(), 74) << e.what();
    EXPECT_NE(std::string(e.what()).find(tm.programDir.str()), std::string::npos) << e.what();
  }
  EXPECT_TRUE(std::filesystem::is_empty(tm.programDir.path()));
}

// The shipped copy is written unnamed and then named: a file of the user's
// that has the name a temporary copy would have stays as it is.
TEST(ProgramDrive, PlacingTheProgramFileLeavesAUsersFileOfATemporaryNameAlone) {
  TestMachine tm;
  tm.programDir.Write(".KESTRUM.EXE.new", "the user's own");
  tm.Start();
  EXPECT_EQ(tm.programDir.Read(".KESTRUM.EXE.new"), "the user's own");
  EXPECT_TRUE(tm.programDir.Exists("KESTRUM.EXE"));
}

TEST(ProgramDrive, LetterOfAHardDiskPartitionIsRefused) {
  TempDir images;
  const std::string hdd = OnePartitionDisk(images);
  ASSERT_FALSE(hdd.empty());
  for (const char letter : {'C', 'c'}) {
    TestMachine tm;
    tm.config.drives.clear();
    tm.config.hdds.push_back(machine::HddSpec{0, hdd});
    tm.config.programDrive = letter;
    try {
      tm.Start();
      ADD_FAILURE() << "the partition's C: was mounted over";
    } catch (const machine::HostError& e) {
      EXPECT_EQ(e.status(), 64);
      EXPECT_NE(std::string(e.what()).find("--program-drive"), std::string::npos) << e.what();
    }
  }
  // The next free letter is taken when none is named.
  TestMachine tm;
  tm.config.drives.clear();
  tm.config.hdds.push_back(machine::HddSpec{0, hdd});
  tm.Start();
  uint8_t attributes = 0;
  EXPECT_EQ(tm.m().dos().GetAttributes("D:\\KESTRUM.EXE", attributes), machine::dos_error::kNone);
}

TEST(ProgramDrive, AProgramFileLeftUnderItsBareNameGetsItsNameBack) {
  // A run cut off while it measured or restored the file leaves it so.
  struct Case {
    const char* bare;
    const char* back;
  };
  for (const Case c : {Case{"KESTRUM", "KESTRUM.EXE"}, Case{"kestrum", "kestrum.exe"}}) {
    TestMachine tm;
    tm.programDir.Write(c.bare, "the user's own copy");
    tm.Start();
    EXPECT_EQ(tm.programDir.Read(c.back), "the user's own copy") << c.bare;
    EXPECT_FALSE(tm.programDir.Exists(c.bare)) << c.bare;
  }
}

// The fault settings count the program's writes, not the machine's placing
// of the program file; and whichever of them fails, the program file ends
// the run under its name (the program's rename back after measuring it may
// be the one that failed: the machine then gives the name back).
TEST(ProgramDrive, AFailingWriteNeverLeavesTheProgramFileWithoutItsName) {
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    TempDir dir;
    dir.Write("c/README.TXT", "nothing to see\r\n");
    const BinaryRun run = RunKestrum(
        dir,
        {"--headless", "--unattended", "--program-drive", "P=" + dir.str() + "/prog", "--drive",
         "C=" + dir.str() + "/c", "--set", "fail_after_writes=" + std::to_string(n), "C:\\"},
        "mkdir -p prog");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(dir.Exists("prog/KESTRUM.EXE"));
    EXPECT_FALSE(dir.Exists("prog/KESTRUM"));
  }
}

}  // namespace
}  // namespace kestrum::test
