// Images as collections hold them: copies cut short by old transfers,
// TOSEC-style names with commas, long names inside an image, and writes
// into an image that are announced before they happen.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/fat_test_support.h"
#include "tests/support/kestrum_binary.h"
#include "tests/support/records.h"
#include "tests/support/required_tools.h"
#include "tests/support/scan_test_support.h"
#include "tests/support/spine_support.h"

namespace kestrum::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct ImageRun {
  int status = -1;
  std::vector<json> records;
  std::string err;
  const json& last() const {
    static const json kNone = json::object();
    return records.empty() ? kNone : records.back();
  }
};

ImageRun Scan(const TempDir& dir, const std::vector<std::string>& options,
              const std::vector<std::string>& params) {
  std::vector<std::string> args = {"--headless", "--unattended", "--findings",
                                   "-",          "--status",     "findings"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("--");
  args.insert(args.end(), params.begin(), params.end());
  const BinaryRun run = RunKestrum(dir, args);
  return {run.status, ParseRecords(run.out), run.err};
}

void Copy(const std::string& image, const std::string& from, const std::string& to) {
  ASSERT_EQ(Shell("mcopy -i " + Quote(image) + " " + Quote(from) + " " + Quote(to)), 0);
}

// A 1.44 MB diskette: an infected A.COM at its start, a large file after it
// and a clean C.COM after that.
std::string MakeThreeFileDiskette(const TempDir& dir, const std::string& name) {
  const std::string image = (dir.path() / name).string();
  EXPECT_EQ(Shell("mkfs.fat -C " + Quote(image) + " 1440 >/dev/null"), 0);
  Copy(image, dir.Write("sick.com", SignatureFile()).string(), "::A.COM");
  Copy(image, dir.Write("big.bin", PlainFile(400000)).string(), "::BIG.BIN");
  Copy(image, dir.Write("clean.com", PlainFile(3000)).string(), "::C.COM");
  return image;
}

// A hard disk `disk` holding the 1.44 MB `diskette` as its partition 1 from
// sector 63; the shell's status.
int MakeDiskHolding(const std::string& diskette, const std::string& disk) {
  return Shell("dd if=" + Quote(diskette) + " of=" + Quote(disk) +
               " bs=512 seek=63 status=none && printf 'start=63, size=2880, type=1\\n' | "
               "sfdisk -q --wipe-partitions never " +
               Quote(disk) + " >/dev/null 2>&1");
}

TEST(CollectionImages, AnImageShorterThanItsVolumeIsScannedWriteProtected) {
  KESTRUM_REQUIRE_TOOLS("mkfs.fat", "mcopy");
  const struct Case {
    const char* name;
    bool partitioned;  // the volume is partition 1 of a disk given with --hdd
  } cases[] = {{"a diskette", false}, {"a partition of a hard disk", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string image = MakeThreeFileDiskette(dir, "d.img");
    uint64_t offset = 0;
    if (c.partitioned) {
      // The same volume as partition 1 from sector 63 of a disk.
      offset = 63 * 512;
      const std::string disk = (dir.path() / "hd.img").string();
      ASSERT_EQ(MakeDiskHolding(image, disk), 0);
      image = disk;
    }
    // Cut after the first 100,000 bytes of the volume: A.COM is inside,
    // C.COM wholly past the end.
    fs::resize_file(image, offset + 100000);
    const std::string before = ReadHostFile(image);
    const std::vector<std::string> drive = c.partitioned
                                               ? std::vector<std::string>{"--hdd", "0=" + image}
                                               : std::vector<std::string>{"--drive", "A=" + image};
    const char* target = c.partitioned ? "C:\\" : "A:\\";
    std::vector<std::string> options = drive;
    options.push_back("--remove-all");
    const ImageRun run = Scan(dir, options, {target, "/R"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("truncated (195 of 2880 sectors present): mounted write-protected"),
              std::string::npos)
        << run.err;
    // Write-protected: nothing renamed, not even a report written.
    EXPECT_EQ(ReadHostFile(image), before);
    const std::vector<json> findings = RecordsOfType(run.records, "finding");
    ASSERT_EQ(findings.size(), 1u) << run.err;
    EXPECT_EQ(findings[0].at("image_path"), "\\A.COM");
    const json& notScanned = run.last().at("not_scanned");
    ASSERT_EQ(notScanned.size(), 1u) << run.last();
    EXPECT_EQ(notScanned[0].at("reason"), "truncated, 195 of 2880 sectors present");
    EXPECT_EQ(notScanned[0].at("what"), c.partitioned ? "partition" : "image");
    bool cNamed = false;
    for (const json& e : run.last().at("host_errors"))
      cNamed = cNamed || e.at("image_path") == "\\C.COM";
    EXPECT_TRUE(cNamed) << run.last();

    // Nothing found in a copy cut short is not "clean".
    EXPECT_EQ(Scan(dir, drive, {std::string(target) + "C.COM"}).status, 2);
  }
}

TEST(CollectionImages, HostPathsWithCommasWork) {
  KESTRUM_REQUIRE_TOOLS("mkfs.fat", "mcopy", "sfdisk");
  TempDir dir;
  const std::string diskette = MakeThreeFileDiskette(dir, "Game, The (1991)(Maker)[a].img");
  const std::string disk = (dir.path() / "Disk, Hard (1992).img").string();
  ASSERT_EQ(MakeDiskHolding(diskette, disk), 0);
  const struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* target;
  } cases[] = {
      {"--drive with a flag", {"--drive", "A=" + diskette + ",ro"}, "A:\\"},
      {"--drive with flags", {"--drive", "A=" + diskette + ",ro,remote"}, "A:\\"},
      {"--drive alone", {"--drive", "A=" + diskette}, "A:\\"},
      {"--hdd with ro", {"--hdd", "0=" + disk + ",ro"}, "C:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageRun run = Scan(dir, c.options, {c.target});
    EXPECT_EQ(run.status, 1) << run.err;
    ASSERT_FALSE(run.records.empty()) << run.err;
    EXPECT_EQ(run.last().at("drives")[0].at("path").get<std::string>().find(dir.str()), 0u);
  }
  // A flag that is not one is still named as such.
  const ImageRun bad = Scan(dir, {"--drive", "A=" + diskette + ",rw"}, {"A:\\"});
  EXPECT_EQ(bad.status, 64);
  EXPECT_NE(bad.err.find("unknown flag 'rw'"), std::string::npos) << bad.err;

  // Batch hands such names to its children.
  const BinaryRun batch = RunKestrum(dir, {"batch", diskette, disk});
  EXPECT_EQ(batch.status, 1) << batch.err;
  size_t infected = 0;
  for (const json& line : ParseRecords(batch.out)) {
    if (line.at("type") == "item") infected += line.at("result") == "infected" ? 1 : 0;
  }
  EXPECT_EQ(infected, 2u) << batch.out;
}

TEST(CollectionImages, LongNamesInAnImageAreReportedAndKeptOnRename) {
  KESTRUM_REQUIRE_TOOLS("mkfs.fat", "mcopy", "mmd", "mdir", "fsck.fat");
  TempDir dir;
  const std::string image = (dir.path() / "l.img").string();
  ASSERT_EQ(Shell("mkfs.fat -C " + Quote(image) + " 1440 >/dev/null && mmd -i " + Quote(image) +
                  " ::GAMES"),
            0);
  const std::string sick = dir.Write("sick.com", SignatureFile()).string();
  Copy(image, sick, "::GAMES/verylongname.com");
  Copy(image, sick, "::Mixed Case Name.Com");
  Copy(image, sick, "::SHORT.COM");
  // Three slots of long name before, two after.
  Copy(image, sick, "::Collected Photographs1.jpeg");
  const ImageRun run = Scan(dir, {"--drive", "A=" + image, "--remove-all"}, {"A:\\", "/R"});
  EXPECT_EQ(run.status, 1) << run.err;
  struct Want {
    std::string longName, newLongName;
  };
  const std::map<std::string, Want> want = {
      {"A:\\GAMES\\VERYLO~1.COM", {"verylongname.com", "verylongname.krx"}},
      {"A:\\MIXEDC~1.COM", {"Mixed Case Name.Com", "Mixed Case Name.KRX"}},
      {"A:\\SHORT.COM", {"", ""}},
      {"A:\\COLLEC~1.JPE", {"Collected Photographs1.jpeg", "Collected Photographs1.krx"}},
  };
  std::map<std::string, Want> got;
  for (const json& f : RecordsOfType(run.records, "finding")) {
    EXPECT_EQ(f.at("outcome"), "renamed") << f;
    got[f.at("dos_path")] = {f.value("long_name", ""), f.value("new_long_name", "")};
  }
  ASSERT_EQ(got.size(), want.size()) << run.err;
  for (const auto& [path, names] : want) {
    EXPECT_EQ(got[path].longName, names.longName) << path;
    EXPECT_EQ(got[path].newLongName, names.newLongName) << path;
  }
  // mtools and fsck.fat see the long names kept and the volume sound.
  const std::string listing = ShellOutput("mdir -i " + Quote(image) + " -/ -a ::");
  for (const char* name :
       {"verylongname.krx", "Mixed Case Name.KRX", "SHORT    KRX", "Collected Photographs1.krx"}) {
    EXPECT_NE(listing.find(name), std::string::npos) << name << "\n" << listing;
  }
  std::string report;
  EXPECT_TRUE(FsckClean(image, &report)) << report;
}

}  // namespace
}  // namespace kestrum::test

namespace kestrum::test {
namespace {

// A run that may write into an image says so before it starts; with ro, or
// on an image the user may not write, it says nothing.
TEST(CollectionImages, ARunThatMayWriteIntoAnImageSaysSoFirst) {
  KESTRUM_REQUIRE_TOOLS("mkfs.fat", "mcopy", "sfdisk");
  TempDir dir;
  const std::string image = MakeThreeFileDiskette(dir, "d.img");
  const std::string locked = MakeThreeFileDiskette(dir, "locked.img");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read);
  const std::string disk = (dir.path() / "hd.img").string();
  ASSERT_EQ(MakeDiskHolding(image, disk), 0);
  const struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* told;  // the line's start; null: no line
  } cases[] = {
      {"writable diskette", {"--drive", "A=" + image}, "kestrum: drive A: "},
      {"writable hard disk",
       {"--hdd", "0=" + disk, "--drive", "A=" + image + ",ro"},
       "kestrum: drive C: partition 1 of "},
      {"ro", {"--drive", "A=" + image + ",ro"}, nullptr},
      {"a file the user may not write", {"--drive", "A=" + locked}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageRun run = Scan(dir, c.options, {"A:\\C.COM"});
    EXPECT_EQ(run.status, 0) << run.err;
    const size_t at = run.err.find("may be written to: the report when an infection is found");
    if (!c.told) {
      EXPECT_EQ(at, std::string::npos) << run.err;
      continue;
    }
    // The first line, before anything of the run.
    EXPECT_EQ(run.err.rfind(c.told, 0), 0u) << run.err;
    EXPECT_LT(at, run.err.find('\n')) << run.err;
    EXPECT_NE(run.err.find("add ,ro to leave it as it is"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace kestrum::test
