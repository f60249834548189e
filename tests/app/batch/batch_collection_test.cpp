// kestrum batch with the real children over a mixed collection: a folder, a
// diskette, a FAT partition, a disk of two partitions, a damaged image, a
// FAT32 image and a file that is no image. Read-only unless --remove-all.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fat_test_support.h"
#include "tests/support/kestrum_binary.h"
#include "tests/support/required_tools.h"
#include "tests/support/scan_test_support.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Both sizes count 512-byte sectors. The partition table, the mkfs.fat calls and the mcopy offset
// in SetUp are all derived from them, so a change here moves every one of them together.
constexpr uint32_t kFirstSectors = 32768;  // 16 MB of FAT16
constexpr uint32_t kSecondSectors = 4096;  // 2 MB of FAT12

// Fills one 16-byte entry of the partition table, which starts at 0x1BE; slot 1 therefore lands at
// 0x1CE. Only slot 0 is marked active. The CHS bytes stay as the caller left them, and the two
// memcpy calls store the numbers in host byte order, which matches the on-disk format on a
// little-endian host.
void PutEntry(uint8_t* mbr, int slot, uint8_t type, uint32_t first, uint32_t count) {
  uint8_t* e = mbr + 0x1BE + 16 * slot;
  e[0] = slot == 0 ? 0x80 : 0x00;
  e[4] = type;
  std::memcpy(e + 8, &first, 4);
  std::memcpy(e + 12, &count, 4);
}

// A disk with a FAT16 partition and a FAT12 one after it.
void MakeTwoPartitionDisk(const std::string& path) {
  // The first partition starts at sector 63, so the second starts at 63 + 32768 = 32831. Writing
  // one byte at the very end gives the file its full length of 36927 sectors, and the inner braces
  // close it before mkfs.fat opens it.
  const uint32_t second = 63 + kFirstSectors;
  { std::ofstream(path, std::ios::binary).seekp((second + kSecondSectors) * 512ull - 1).put('\0'); }
  for (const auto& [fat, offset, sectors] :
       {std::tuple{16, 63u, kFirstSectors}, std::tuple{12, second, kSecondSectors}}) {
    // mkfs.fat takes the offset in sectors but the size in 1 KB blocks, hence the halving: 32768
    // sectors become 16384 blocks.
    ASSERT_EQ(0,
              Shell("mkfs.fat -F " + std::to_string(fat) + " --offset=" + std::to_string(offset) +
                    " " + Quote(path) + " " + std::to_string(sectors / 2) + " >/dev/null 2>&1"));
  }
  uint8_t mbr[512] = {};
  PutEntry(mbr, 0, 0x06, 63, kFirstSectors);
  PutEntry(mbr, 1, 0x01, second, kSecondSectors);
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  // Opening for both reading and writing keeps the two file systems just made; an output-only
  // stream would truncate the file.
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.write(reinterpret_cast<const char*>(mbr), 512);
}

// `image` may end in "@@" and a byte offset, which mcopy takes as the start of the file system
// inside the file. `to` is a path within the image, such as "::/SICK.COM".
void Copy(const std::string& image, const std::string& from, const std::string& to) {
  ASSERT_EQ(0, Shell("mcopy -i " + Quote(image) + " " + Quote(from) + " " + Quote(to)));
}

// Every path below `root` with its bytes (folders as "/").
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string rel = entry.path().lexically_relative(root).string();
    if (entry.is_directory()) {
      out[rel] = "/";
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      out[rel] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return out;
}

// Parses one JSON value per line; a line that is not JSON, even an empty one, throws and so fails
// the test.
std::vector<json> Lines(const std::string& text) {
  std::vector<json> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
  return out;
}

// Builds one item for each kind of input below "c", so that a snapshot of that folder covers them
// all. "src" only stages the two sample files that are copied into the images.
class BatchCollection : public ::testing::Test {
 protected:
  void SetUp() override {
    KESTRUM_REQUIRE_TOOLS("mkfs.fat", "mcopy", "mdir", "fsck.fat");
    const std::string sick = dir_.Write("src/sick.com", SignatureFile()).string();
    const std::string plain = dir_.Write("src/plain.com", PlainFile(400)).string();
    dir_.Write("c/folder/games/Long Name Game.com", SignatureFile());
    dir_.Write("c/folder/TOOLS/OK.COM", PlainFile(300));

    diskette_ = (dir_.path() / "c/disk1.img").string();
    MakeFatImage(diskette_, 1440, 12, "DISK1");
    Copy(diskette_, sick, "::/SICK.COM");
    Copy(diskette_, plain, "::/PLAIN.COM");

    partition_ = (dir_.path() / "c/part.img").string();
    MakeFatImage(partition_, 16384, 16, "PART");
    Copy(partition_, plain, "::/PLAIN.COM");

    disk_ = (dir_.path() / "c/hd.img").string();
    MakeTwoPartitionDisk(disk_);
    // mcopy wants bytes where mkfs.fat wanted sectors: 63 * 512 = 32256 for the first partition,
    // 32831 * 512 = 16809472 for the second.
    Copy(disk_ + "@@" + std::to_string(63 * 512), plain, "::/PLAIN.COM");
    Copy(disk_ + "@@" + std::to_string((63 + kFirstSectors) * 512ull), sick, "::/SECOND.COM");

    // Exactly the length of a 1440 KB diskette (1440 * 1024), so it is the content and not the
    // size that gets it refused.
    damaged_ = dir_.Write("c/damaged.img", std::string(1474560, '\x5A')).string();
    fat32_ = (dir_.path() / "c/fat32.img").string();
    // FAT32 has to be forced, as mkfs.fat would not choose it by itself for an image of 40 MB.
    ASSERT_EQ(0, Shell("mkfs.fat -C -F 32 " + Quote(fat32_) + " 40960 >/dev/null 2>&1"));
    Copy(fat32_, sick, "::/DEEP.COM");
    notImage_ = dir_.Write("c/notes.txt", "notes, not a disk\n").string();
    fs::remove_all(dir_.path() / "src");
  }

  BinaryRun Batch(std::vector<std::string> args) const {
    args.insert(args.begin(), "batch");
    return RunKestrum(dir_, args);
  }

  // Keyed by the last path component, so items of one batch need distinct names; a later record
  // would replace an earlier one of the same name.
  std::map<std::string, json> ItemRecords(const std::vector<json>& lines) const {
    std::map<std::string, json> out;
    for (const json& line : lines) {
      if (line["type"] == "item") out[fs::path(line["item"]).filename().string()] = line;
    }
    return out;
  }

  // Nothing of the batch's own is left in its temporary folder.
  void ExpectNothingLeft() const {
    // rfind with position 0 is a prefix test: it gives 0 only for names that begin with
    // "kestrum-batch".
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      EXPECT_NE(entry.path().filename().string().rfind("kestrum-batch", 0), 0u) << entry.path();
    }
  }

  TempDir dir_;
  std::string diskette_, partition_, disk_, damaged_, fat32_, notImage_;
};

TEST_F(BatchCollection, MixedSetIsJudgedItemByItemAndNothingIsWritten) {
  const fs::path c = dir_.path() / "c";
  const auto before = Snapshot(c);
  const BinaryRun run = Batch({"--jobs", "3", (c / "folder").string(), diskette_, partition_, disk_,
                               damaged_, fat32_, notImage_});
  // An infection outranks a refusal: the status is 1 although two of the items are refused with 2.
  EXPECT_EQ(run.status, 1) << run.err;
  // Compared inside EXPECT_TRUE so that a mismatch does not print the bytes of whole images.
  EXPECT_TRUE(Snapshot(c) == before) << "an item was written to";

  const std::vector<json> lines = Lines(run.out);
  auto items = ItemRecords(lines);
  const std::map<std::string, std::pair<std::string, int>> expected = {
      {"folder", {"infected", 1}},     {"disk1.img", {"infected", 1}},
      {"part.img", {"clean", 0}},      {"hd.img", {"infected", 1}},
      {"damaged.img", {"refused", 2}}, {"fat32.img", {"infected", 1}},
      {"notes.txt", {"refused", 2}},
  };
  // Must hold before the loop, since operator[] on `items` would quietly add an empty record for a
  // missing name.
  ASSERT_EQ(items.size(), expected.size()) << run.out;
  for (const auto& [name, want] : expected) {
    EXPECT_EQ(items[name]["result"], want.first) << items[name];
    EXPECT_EQ(items[name]["status"], want.second) << items[name];
  }
  EXPECT_NE(
      items["damaged.img"]["why"].get<std::string>().find("its first sector is no boot sector"),
      std::string::npos);
  EXPECT_NE(items["notes.txt"]["why"].get<std::string>().find("not a disk image"),
            std::string::npos);

  // Each finding names its item and the file; the disk's second partition
  // was scanned as D: in a run of its own.
  std::map<std::string, std::vector<std::string>> found;
  // The folder, the diskette, the single partition and the FAT32 image give one run each and the
  // disk gives two, which makes six.
  size_t runs = 0;
  for (const json& line : lines) {
    if (line["type"] == "run") {
      ++runs;
      for (const json& drive : line["drives"]) {
        // Only drives backed by the collection are checked; the one flagged as the program's, and
        // any whose path lies elsewhere, may be writable.
        if (!drive.value("program", false) &&
            drive["path"].get<std::string>().find(dir_.str() + "/c") == 0) {
          EXPECT_TRUE(drive["read_only"].get<bool>()) << line;
        }
      }
    }
    if (line["type"] != "finding") continue;
    found[fs::path(line["item"]).filename().string()].push_back(line["dos_path"]);
    EXPECT_EQ(line["outcome"], "reported");
  }
  // One for each child: two for the disk, none for what the machine cannot
  // mount, which is refused without a run.
  EXPECT_EQ(runs, 6u);
  // The folder item itself is the root of C:, and the long host name shows up as its 8.3 alias.
  // Comparing whole vectors also proves that there was exactly one finding. Findings are grouped
  // by item, so the order in which the three jobs finish does not matter.
  EXPECT_EQ(found["folder"], std::vector<std::string>{"C:\\GAMES\\LONGNA~1.COM"});
  EXPECT_EQ(found["disk1.img"], std::vector<std::string>{"A:\\SICK.COM"});
  EXPECT_EQ(found["hd.img"], std::vector<std::string>{"D:\\SECOND.COM"});
  EXPECT_EQ(found["fat32.img"], std::vector<std::string>{"C:\\DEEP.COM"});
  EXPECT_EQ(found.count("part.img"), 0u);

  // The counts add up to the seven items, 1 + 4 + 2 + 0, and each infected item holds one infected
  // file.
  for (const char* row :
       {"items           7", "clean           1", "infected        4  4 infections",
        "refused         2", "failed          0"}) {
    EXPECT_NE(run.err.find(row), std::string::npos) << row << "\n" << run.err;
  }
  ExpectNothingLeft();

  // Clean alone is 0; anything that cannot be scanned, with nothing found, 2.
  EXPECT_EQ(Batch({partition_}).status, 0);
  EXPECT_EQ(Batch({partition_, damaged_}).status, 2);
  EXPECT_TRUE(Snapshot(c) == before);
}

TEST_F(BatchCollection, RemoveAllRenamesOnFoldersAndImages) {
  const BinaryRun run =
      Batch({"--remove-all", (dir_.path() / "c/folder").string(), diskette_, disk_});
  // Renaming everything that was found does not turn the status into 0.
  EXPECT_EQ(run.status, 1) << run.err;
  size_t renamed = 0;
  for (const json& line : Lines(run.out)) {
    if (line["type"] != "finding") continue;
    EXPECT_EQ(line["outcome"], "renamed") << line;
    ++renamed;
  }
  // One infected file in each of the three items.
  EXPECT_EQ(renamed, 3u);
  EXPECT_TRUE(dir_.Exists("c/folder/games/Long Name Game.krx"));
  EXPECT_FALSE(dir_.Exists("c/folder/games/Long Name Game.com"));
  // The wildcard would also list a SICK.COM left behind, so this one line shows both that the new
  // name is there and that the old one is gone.
  EXPECT_EQ(ShellOutput("mdir -b -i " + Quote(diskette_) + " ::/SICK.*"), "::/SICK.KRX\n");
  std::string report;
  // The rename wrote to the image's directory, so the file system is checked for consistency as
  // well.
  EXPECT_TRUE(FsckClean(diskette_, &report)) << report;
  ExpectNothingLeft();
}

}  // namespace
}  // namespace kestrum::test
