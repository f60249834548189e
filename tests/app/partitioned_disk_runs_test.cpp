// Whole runs on hard-disk images as DOS's partitioning tool leaves them:
// primary partitions and logical drives in an extended partition, lettered as
// DOS letters them over two disks; partitions the machine does not mount and
// broken chains of extended boot records named in the run record; a disk
// given as one drive; a batch item that is such a disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fat_test_support.h"
#include "tests/support/kestrum_binary.h"
#include "tests/support/records.h"
#include "tests/support/required_tools.h"
#include "tests/support/scan_test_support.h"

namespace kestrum::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One partition of a test disk: where sfdisk puts it, its type byte, and the
// infected file mkfs.fat and mcopy put in it (none: left unformatted).
struct Part {
  uint32_t start, size;
  const char* type;
  const char* file;
};

// A disk of `megabytes` made by sfdisk from `parts` in order (an extended
// partition before its logical drives, as sfdisk takes them), each FAT one
// formatted at its offset with its file in the root.
std::string MakeDisk(const TempDir& dir, const std::string& name, int megabytes,
                     const std::vector<Part>& parts) {
  const std::string path = (dir.path() / name).string();
  std::string script = "label: dos\nunit: sectors\n\n";
  for (const Part& p : parts) {
    script += "start=" + std::to_string(p.start) + ", size=" + std::to_string(p.size) +
              ", type=" + p.type + "\n";
  }
  const std::string table = dir.Write(name + ".sfdisk", script).string();
  EXPECT_EQ(Shell("truncate -s " + std::to_string(megabytes) + "M " + Quote(path) +
                  " && sfdisk -q " + Quote(path) + " < " + Quote(table) + " >/dev/null"),
            0);
  const std::string carrier = dir.Write("carrier.com", SignatureFile()).string();
  for (const Part& p : parts) {
    if (!p.file) continue;
    EXPECT_EQ(Shell("mkfs.fat --offset=" + std::to_string(p.start) + " " + Quote(path) + " " +
                    std::to_string(p.size / 2) + " >/dev/null 2>&1"),
              0);
    EXPECT_EQ(Shell("mcopy -i " + Quote(path + "@@" + std::to_string(uint64_t{p.start} * 512)) +
                    " " + Quote(carrier) + " ::" + p.file),
              0);
  }
  return path;
}

// Disk 0: primary 1, an extended partition with logical drives 5 (FAT), 6
// (Linux) and 7 (FAT16 LBA), and primary 3 (FAT16 LBA) at the end.
std::string MakeFirstDisk(const TempDir& dir) {
  return MakeDisk(dir, "hd0.img", 40,
                  {{2048, 8192, "6", "ONE.COM"},
                   {10240, 40960, "5", nullptr},
                   {61440, 8192, "e", "THREE.COM"},
                   {12288, 8192, "6", "FIVE.COM"},
                   {22528, 8192, "83", nullptr},
                   {32768, 8192, "e", "SEVEN.COM"}});
}

// Disk 1: primary 1 (type 0Ch, holding a FAT16 volume), an extended (0Fh)
// partition with logical drive 5 (type 0Bh, FAT12 inside).
std::string MakeSecondDisk(const TempDir& dir) {
  return MakeDisk(dir, "hd1.img", 20,
                  {{2048, 8192, "c", "D1ONE.COM"},
                   {10240, 20480, "f", nullptr},
                   {12288, 8192, "b", "D1FIVE.COM"}});
}

struct DiskRun {
  int status = -1;
  std::vector<json> records;
  std::string err;
  const json& last() const { return records.back(); }
};

DiskRun Scan(const TempDir& dir, const std::vector<std::string>& hostOptions, const char* target) {
  std::vector<std::string> args = {"--headless", "--unattended", "--findings",
                                   "-",          "--status",     "findings"};
  args.insert(args.end(), hostOptions.begin(), hostOptions.end());
  args.push_back("--");
  args.push_back(target);
  const BinaryRun run = RunKestrum(dir, args);
  DiskRun out{run.status, ParseRecords(run.out), run.err};
  EXPECT_FALSE(out.records.empty()) << run.err;
  if (out.records.empty()) out.records.push_back(json::object());
  return out;
}

// Each image drive of the run: letter -> image file name and slot.
std::map<std::string, std::pair<std::string, int>> ImageDrives(const json& run) {
  std::map<std::string, std::pair<std::string, int>> out;
  for (const json& d : run.at("drives")) {
    if (d.at("kind") != "partition") continue;
    out[d.at("drive")] = {fs::path(d.at("path").get<std::string>()).filename().string(),
                          d.value("slot", 0)};
  }
  return out;
}

TEST(PartitionedDiskRuns, LogicalDrivesAreLetteredAsDosLettersThem) {
  KESTRUM_REQUIRE_TOOLS("sfdisk", "mkfs.fat", "mcopy", "truncate");
  TempDir dir;
  const std::string hd0 = MakeFirstDisk(dir);
  const std::string hd1 = MakeSecondDisk(dir);
  fs::create_directories(dir.path() / "folder");
  using Letters = std::map<std::string, std::pair<std::string, int>>;
  const struct Case {
    const char* name;
    std::vector<std::string> options;
    Letters letters;
    const char* target;  // a drive whose infected file the run finds
    const char* found;
    int slot;  // the partition it lies in
  } cases[] = {
      {"two disks",
       {"--hdd", "0=" + hd0 + ",ro", "--hdd", "1=" + hd1 + ",ro"},
       {{"C", {"hd0.img", 1}},
        {"D", {"hd1.img", 1}},
        {"E", {"hd0.img", 5}},
        {"F", {"hd0.img", 7}},
        {"G", {"hd1.img", 5}},
        {"H", {"hd0.img", 3}}},
       "G:\\",
       "G:\\D1FIVE.COM",
       5},
      {"a drive option takes E:",
       {"--hdd", "0=" + hd0 + ",ro", "--drive", "E=" + (dir.path() / "folder").string(), "--hdd",
        "1=" + hd1 + ",ro"},
       {{"C", {"hd0.img", 1}},
        {"D", {"hd1.img", 1}},
        {"F", {"hd0.img", 5}},
        {"G", {"hd0.img", 7}},
        {"H", {"hd1.img", 5}},
        {"I", {"hd0.img", 3}}},
       "I:\\",
       "I:\\THREE.COM",
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DiskRun run = Scan(dir, c.options, c.target);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(ImageDrives(run.last()), c.letters) << run.last();
    const std::vector<json> findings = RecordsOfType(run.records, "finding");
    ASSERT_EQ(findings.size(), 1u) << run.err;
    EXPECT_EQ(findings[0].at("dos_path"), c.found);
    EXPECT_EQ(findings[0].value("slot", 0), c.slot) << findings[0];
    // The Linux partition among the logical drives got no letter and is named.
    const json& notScanned = run.last().at("not_scanned");
    ASSERT_EQ(notScanned.size(), 1u) << notScanned;
    EXPECT_EQ(notScanned[0].at("what"), "partition");
    EXPECT_EQ(notScanned[0].at("image"), fs::absolute(hd0).string());
    EXPECT_EQ(notScanned[0].at("slot"), 6);
    EXPECT_EQ(notScanned[0].at("type"), "83h");
  }
}

// Sector of the extended boot record of the logical drive at `start`: sfdisk
// puts it 2048 sectors before the drive here, the first one at the extended
// partition's start.
void PokeLink(const std::string& disk, uint64_t record, uint32_t linkFirst, uint32_t linkCount) {
  std::string entry(16, '\0');
  entry[4] = '\x05';
  std::memcpy(entry.data() + 8, &linkFirst, 4);
  std::memcpy(entry.data() + 12, &linkCount, 4);
  PokeBytes(disk, record * 512 + 0x1BE + 16, entry);
}

TEST(PartitionedDiskRuns, WhatIsNotMountedIsNamedAndTheRunIsNotClean) {
  KESTRUM_REQUIRE_TOOLS("sfdisk", "mkfs.fat", "mcopy", "truncate");
  const struct Case {
    const char* name;
    void (*damage)(const std::string&);
    std::vector<std::string> letters;  // drives of the disk: 1, the logical ones kept, 3
    const char* what;
    int slot;
    const char* reason;
  } cases[] = {
      // The second record's link leads back to the first: a loop.
      {"a loop in the chain",
       [](const std::string& d) { PokeLink(d, 20480, 0, 40960); },
       {"C", "D", "E"},
       "logical drives",
       0,
       "loops back to sector 10240"},
      {"a link outside the disk",
       [](const std::string& d) { PokeLink(d, 20480, 4000000000u, 100); },
       {"C", "D", "E"},
       "logical drives",
       0,
       "outside its extended partition"},
      // A FAT-typed logical drive whose boot sector is gone keeps its letter
      // (not ready), so the drives after it keep theirs.
      {"a damaged logical drive",
       [](const std::string& d) { PokeBytes(d, 12288ull * 512, std::string(512, '\0')); },
       {"C", "D", "E", "F"},
       "partition",
       5,
       "not a usable FAT volume: its boot sector is blank (all zeros)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string hd0 = MakeFirstDisk(dir);
    c.damage(hd0);
    const DiskRun run = Scan(dir, {"--hdd", "0=" + hd0 + ",ro"}, "C:\\");
    EXPECT_EQ(run.status, 1) << run.err;  // C: holds an infected file
    std::vector<std::string> letters;
    for (const json& d : run.last().at("drives")) {
      if (!d.value("program", false)) letters.push_back(d.at("drive"));
    }
    EXPECT_EQ(letters, c.letters) << run.last();
    bool named = false;
    for (const json& n : run.last().at("not_scanned")) {
      named = named || (n.at("what") == c.what && n.value("slot", 0) == c.slot &&
                        n.at("reason").get<std::string>().find(c.reason) != std::string::npos);
    }
    EXPECT_TRUE(named) << run.last().at("not_scanned");

    // With nothing found, a run on a disk with a part left unscanned is 2.
    const DiskRun clean = Scan(dir, {"--hdd", "0=" + hd0 + ",ro"}, "D:\\NOSUCH.*");
    EXPECT_EQ(clean.status, 2) << clean.err;
  }
}

TEST(PartitionedDiskRuns, ADiskGivenAsOneDriveNamesThePartitionsItLeavesOut) {
  KESTRUM_REQUIRE_TOOLS("sfdisk", "mkfs.fat", "mcopy", "truncate");
  TempDir dir;
  const std::string hd0 = MakeFirstDisk(dir);
  const DiskRun run = Scan(dir, {"--drive", "C=" + hd0 + ",ro"}, "C:\\");
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("kestrum: drive C: is partition 1 of " + hd0 +
                         "; partitions 3, 5, 6, 7 of the disk are not scanned (--hdd 0=" + hd0 +
                         ",ro mounts every partition)"),
            std::string::npos)
      << run.err;
  std::vector<int> slots;
  for (const json& n : run.last().at("not_scanned")) slots.push_back(n.at("slot"));
  std::sort(slots.begin(), slots.end());
  EXPECT_EQ(slots, (std::vector<int>{3, 5, 6, 7})) << run.last();
  EXPECT_EQ(ImageDrives(run.last()).at("C"), (std::pair<std::string, int>{"hd0.img", 1}));
}

TEST(PartitionedDiskRuns, ABatchItemThatIsADiskScansItsLogicalDrives) {
  KESTRUM_REQUIRE_TOOLS("sfdisk", "mkfs.fat", "mcopy", "truncate");
  TempDir dir;
  const std::string hd1 = MakeSecondDisk(dir);
  const BinaryRun run = RunKestrum(dir, {"batch", hd1});
  EXPECT_EQ(run.status, 1) << run.err;
  std::vector<std::string> found;
  for (const json& line : ParseRecords(run.out)) {
    if (line.at("type") == "finding") found.push_back(line.at("dos_path"));
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"C:\\D1ONE.COM", "D:\\D1FIVE.COM"})) << run.out;
}

}  // namespace
}  // namespace kestrum::test
