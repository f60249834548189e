// Whole runs of the binary on disk images as users bring them: damaged images
// refused untouched, damage met inside a mountable image named in the run
// record, and a partition of a hard disk scanned and cleaned through --hdd.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/fat_test_support.h"
#include "tests/support/kestrum_binary.h"
#include "tests/support/raw_fat_image.h"
#include "tests/support/records.h"
#include "tests/support/required_tools.h"
#include "tests/support/scan_test_support.h"
#include "tests/support/shell.h"
#include "tests/support/spine_support.h"

namespace kestrum::test {
namespace {

using nlohmann::json;

// What a test keeps of one run: the records parsed from standard output, in the order they were
// printed, and standard error as it came. The tests take the last record as the one that sums up
// the run, so they first make sure that the list is not empty, since back() on an empty vector is
// undefined.
struct RecordedRun {
  int status = -1;
  std::vector<json> records;
  std::string err;
};

// Sends the findings to standard output with "-", so that run.out can be parsed straight into
// records. With --status findings the exit status tells of findings: the partition test below
// expects 1 after one file is found and renamed.
RecordedRun Scan(const TempDir& dir, std::vector<std::string> hostOptions,
                 const std::vector<std::string>& params) {
  std::vector<std::string> args = {"--headless",   "--set",      "clock=1995-06-05T12:00:00",
                                   "--unattended", "--findings", "-",
                                   "--status",     "findings",   "--remove-all"};
  // Host options must stand before the lone --, because what follows it goes to the program as its
  // own parameters.
  args.insert(args.end(), hostOptions.begin(), hostOptions.end());
  args.push_back("--");
  args.insert(args.end(), params.begin(), params.end());
  const BinaryRun run = RunKestrum(dir, args);
  return {run.status, ParseRecords(run.out), run.err};
}

// A 1.44 MB diskette (one sector a cluster, FATs at sectors 1 and 10) with
// an infected A.COM of seven clusters in the root and SUB\B.COM.
std::string MakeInfectedDiskette(const TempDir& dir, const std::string& name) {
  const std::string image = MakeDiskette(dir, name);
  const std::string carrier = dir.Write("carrier.com", SignatureFile()).string();
  // The broken-chain case takes first + 1 as A.COM's second cluster, so A.COM must lie in
  // consecutive clusters. Keep it the first file copied. The check is an EXPECT because ASSERT
  // cannot be used in a function that returns a value.
  EXPECT_EQ(Shell("mcopy -i " + Quote(image) + " " + Quote(carrier) + " ::A.COM && mmd -i " +
                  Quote(image) + " ::SUB && mcopy -i " + Quote(image) + " " + Quote(carrier) +
                  " ::SUB/B.COM"),
            0);
  return image;
}

TEST(ImageRuns, AnImageThatCannotBeUsedIsRefusedUntouched) {
  KESTRUM_REQUIRE_TOOLS("mkfs.fat", "mcopy", "mmd");
  const struct Case {
    const char* name;
    std::function<void(const std::string&)> damage;
    const char* why;
  } cases[] = {
      // Cut inside its first FAT: nothing of the volume can be trusted.
      {"cut short before its FAT ends",
       [](const std::string& image) { std::filesystem::resize_file(image, 2048); },
       "the FAT cannot be read"},
      {"boot sector zeroed",
       [](const std::string& image) { PokeBytes(image, 0, std::string(512, '\0')); },
       "its first sector, where the boot sector or partition table belongs, is all zeros"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string image = MakeInfectedDiskette(dir, "d.img");
    c.damage(image);
    const std::string before = ReadHostFile(image);
    const RecordedRun run = Scan(dir, {"--drive", "A=" + image}, {"A:", "/R"});
    EXPECT_EQ(run.status, 65);
    // One clear line, naming the image and what is wrong with it.
    EXPECT_EQ(CountOf(run.err, "\n"), 1u) << run.err;
    EXPECT_NE(run.err.find("kestrum: drive A: the image " + image), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
    ASSERT_FALSE(run.records.empty());
    EXPECT_EQ(run.records.back().at("status"), 65);
    EXPECT_EQ(ReadHostFile(image), before);
  }
}

TEST(ImageRuns, DamageInsideAnImageIsNamedAmongTheHostErrors) {
  KESTRUM_REQUIRE_TOOLS("mkfs.fat", "mcopy", "mmd");
  const struct Case {
    const char* name;
    std::function<void(const std::string&)> damage;
    const char* where;  // the DOS path in the image that cannot be read
  } cases[] = {
      // The folder's chain points back at its own first cluster.
      {"folder chain loops",
       [](const std::string& image) {
         const RawFatImage raw(image);
         const uint16_t sub = raw.FirstCluster(raw.Entry("SUB        "));
         raw.SetFat(sub, sub);
       },
       "\\SUB"},
      // The file's second cluster leads to a free one.
      {"file chain broken",
       [](const std::string& image) {
         const RawFatImage raw(image);
         raw.SetFat(raw.FirstCluster(raw.Entry("A       COM")) + 1u, 0);
       },
       "\\A.COM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string image = MakeInfectedDiskette(dir, "d.img");
    c.damage(image);
    const std::string before = ReadHostFile(image);
    const RecordedRun run = Scan(dir, {"--drive", "A=" + image + ",ro"}, {"A:"});
    ASSERT_FALSE(run.records.empty()) << run.err;
    const json& hostErrors = run.records.back().at("host_errors");
    bool named = false;
    for (const json& e : hostErrors) {
      named = named || (e.at("image") == std::filesystem::absolute(image).string() &&
                        e.at("image_path") == c.where && !e.at("error").get<std::string>().empty());
    }
    EXPECT_TRUE(named) << hostErrors;
    EXPECT_EQ(ReadHostFile(image), before);
  }

  // Nothing found where part of the image could not be read is no clean
  // bill: the infected file lies in the folder that cannot be followed.
  TempDir dir;
  const std::string image = MakeDiskette(dir, "d.img");
  const std::string carrier = dir.Write("carrier.com", SignatureFile()).string();
  ASSERT_EQ(Shell("mmd -i " + Quote(image) + " ::SUB && mcopy -i " + Quote(image) + " " +
                  Quote(carrier) + " ::SUB/B.COM"),
            0);
  const RawFatImage raw(image);
  const uint16_t sub = raw.FirstCluster(raw.Entry("SUB        "));
  raw.SetFat(sub, sub);
  const RecordedRun run = Scan(dir, {"--drive", "A=" + image + ",ro"}, {"A:"});
  EXPECT_EQ(run.status, 2) << run.err;
  ASSERT_FALSE(run.records.empty()) << run.err;
  EXPECT_EQ(run.records.back().at("infections"), 0);
  EXPECT_EQ(run.records.back().at("host_errors").size(), 1u);
}

// A typo away from the record's name: an output named like an image must
// never empty or overwrite it, read-only drive or not.
TEST(ImageRuns, AnOutputThatIsOneOfTheImagesIsRefusedAndTheImageKept) {
  KESTRUM_REQUIRE_TOOLS("mkfs.fat", "mcopy", "mmd");
  TempDir dir;
  const std::string image = MakeInfectedDiskette(dir, "d.img");
  const std::string link = (dir.path() / "link.img").string();
  std::filesystem::create_symlink(image, link);
  const std::string before = ReadHostFile(image);
  for (const char* option :
       {"--findings", "--screen", "--screen-attrs", "--screen-log", "--screenshot", "--record"}) {
    // The option always names the image itself, while the drive names it directly or through the
    // symbolic link. In the second case the two paths differ as text, so comparing strings would
    // not find the clash. The message must repeat both as they were typed.
    for (const std::string& path : {image, link}) {
      const std::string drive = "A=" + path;
      SCOPED_TRACE(std::string(option) + " over " + drive);
      const BinaryRun run = RunKestrum(
          dir, {"--headless", "--unattended", option, image, "--drive", drive + ",ro", "A:", "/R"});
      EXPECT_EQ(run.status, 64);
      EXPECT_NE(run.err.find(std::string("kestrum: ") + option + " " + image +
                             " is the disk image of --drive " + drive),
                std::string::npos)
          << run.err;
      EXPECT_EQ(ReadHostFile(image), before);
    }
  }
}

// A hard-disk image whose one active FAT16 partition starts at sector 63.
std::string MakePartitionedDisk(const TempDir& dir) {
  // The disk has 16 * 63 * 40 = 40320 sectors, which leaves 40257 for the partition.
  constexpr uint32_t kSectors = 16 * 63 * 40, kFirst = 63, kCount = kSectors - kFirst;
  const std::string path = (dir.path() / "hd.img").string();
  std::filesystem::resize_file(dir.Write("hd.img", ""), uint64_t{kSectors} * 512);
  // mkfs.fat takes the offset in sectors but the size in blocks of 1024 bytes, hence the halving:
  // 40257 / 2 = 20128, with the odd sector left unused.
  EXPECT_EQ(Shell("mkfs.fat -F 16 --offset=63 -n PART " + Quote(path) + " " +
                  std::to_string(kCount / 2) + " >/dev/null"),
            0);
  std::string mbr(512, '\0');
  // The first partition entry starts at 1BEh: 80h marks it active, 06h is the FAT16 type, and the
  // first sector and the sector count follow at +8 and +12. memcpy writes them in the host's byte
  // order, which matches the disk's only on a little-endian host. Sector 0 lies before the file
  // system, so writing it leaves the partition intact.
  mbr[0x1BE] = '\x80';
  mbr[0x1BE + 4] = '\x06';
  std::memcpy(mbr.data() + 0x1BE + 8, &kFirst, 4);
  std::memcpy(mbr.data() + 0x1BE + 12, &kCount, 4);
  mbr[510] = '\x55';
  mbr[511] = '\xAA';
  PokeBytes(path, 0, mbr);
  return path;
}

TEST(ImageRuns, APartitionOfAHardDiskIsRecordedAndCleaned) {
  KESTRUM_REQUIRE_TOOLS("mkfs.fat", "mcopy", "mmd", "fsck.fat");
  TempDir dir;
  const std::string disk = MakePartitionedDisk(dir);
  const std::string carrier = dir.Write("carrier.com", SignatureFile()).string();
  // The mtools take a byte offset after "@@", here 63 * 512 = 32256.
  const std::string at = Quote(disk + "@@" + std::to_string(63 * 512));
  ASSERT_EQ(Shell("mmd -i " + at + " ::GAMES && mcopy -i " + at + " " + Quote(carrier) + " " +
                  Quote("::GAMES/Long Game.com")),
            0);

  const RecordedRun run = Scan(dir, {"--hdd", "0=" + disk}, {"C:\\", "/R"});
  EXPECT_EQ(run.status, 1) << run.err;
  const std::vector<json> findings = RecordsOfType(run.records, "finding");
  ASSERT_EQ(findings.size(), 1u) << run.err;
  EXPECT_EQ(findings[0].at("image"), std::filesystem::absolute(disk).string());
  // The record gives the short name: the space is dropped, six letters are kept and ~1 is added,
  // so "Long Game.com" becomes LONGGA~1.COM.
  EXPECT_EQ(findings[0].at("image_path"), "\\GAMES\\LONGGA~1.COM");
  EXPECT_EQ(findings[0].at("outcome"), "renamed");
  EXPECT_EQ(findings[0].at("new_image_path"), "\\GAMES\\LONGGA~1.KRX");
  const json& drive = run.records.back().at("drives").at(0);
  EXPECT_EQ(drive.at("drive"), "C");
  EXPECT_EQ(drive.at("kind"), "partition");
  EXPECT_EQ(drive.at("path"), std::filesystem::absolute(disk).string());

  // The partition's file system stays sound, and holds the renamed file.
  const std::string partition = (dir.path() / "part.img").string();
  // Skipping 63 sectors copies the partition out as an image of its own, which the checks below
  // can open without an offset.
  ASSERT_EQ(
      Shell("dd if=" + Quote(disk) + " of=" + Quote(partition) + " bs=512 skip=63 status=none"), 0);
  std::string report;
  EXPECT_TRUE(FsckClean(partition, &report)) << report;
  EXPECT_EQ(ShellOutput("mtype -i " + Quote(partition) + " ::GAMES/LONGGA~1.KRX"), SignatureFile());
}

}  // namespace
}  // namespace kestrum::test
