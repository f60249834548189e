// kestrum batch never calls clean what it did not scan: a folder holding disk
// images read as plain files, an --images folder with no image, and the
// files --images passes over, each with its record and reason.
#include <gtest/gtest.h>

#include <filesystem>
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

// A COM file that is not all zeros (which would be a blank image).
std::string Program(size_t size) {
  return std::string(size, '\x90');
}

std::vector<json> Records(const std::string& text, const std::string& type) {
  std::vector<json> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const json record = json::parse(line);
    if (record["type"] == type) out.push_back(record);
  }
  return out;
}

class BatchUnscanned : public ::testing::Test {
 protected:
  BinaryRun Batch(std::vector<std::string> args) const {
    args.insert(args.begin(), {"batch", "--jobs", "2"});
    return RunKestrum(dir_, args);
  }
  std::string At(const std::string& relative) const { return (dir_.path() / relative).string(); }
  TempDir dir_;
};

TEST_F(BatchUnscanned, FolderHoldingImagesSaysSoAndIsNotClean) {
  dir_.Write("dos/GAMES/PLAY.COM", PlainFile(700));
  dir_.Write("dos/disks/a.img", FormattedFatVolume(2880));
  dir_.Write("dos/disks/deep/b.ima", FormattedFatVolume(720));
  dir_.Write("dos/notes.txt", "no image\n");
  const BinaryRun run = Batch({At("dos")});
  EXPECT_EQ(run.status, 2) << run.err;
  const std::vector<json> items = Records(run.out, "item");
  ASSERT_EQ(items.size(), 1u) << run.out;
  EXPECT_EQ(items[0]["result"], "unopened");
  EXPECT_EQ(items[0]["status"], 2);
  EXPECT_EQ(items[0]["unopened_images"], 2);
  EXPECT_NE(items[0]["why"].get<std::string>().find("holds 2 disk images"), std::string::npos);
  EXPECT_NE(run.err.find("--images opens them"), std::string::npos) << run.err;

  // A finding still makes it 1; the count stays in the record.
  dir_.Write("dos/SICK.COM", SignatureFile());
  const BinaryRun found = Batch({At("dos")});
  EXPECT_EQ(found.status, 1) << found.err;
  const std::vector<json> again = Records(found.out, "item");
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0]["result"], "infected");
  EXPECT_EQ(again[0]["unopened_images"], 2);

  // A folder of no image is clean as before, and has no such field.
  dir_.Write("plain/A.COM", PlainFile(300));
  const BinaryRun plain = Batch({At("plain")});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_FALSE(Records(plain.out, "item").at(0).contains("unopened_images"));
}

TEST_F(BatchUnscanned, ImagesFolderWithoutAnImageEndsWithTwo) {
  dir_.Write("coms/A.COM", Program(300));
  dir_.Write("coms/sub/B.COM", Program(900));
  dir_.Mkdir("empty");
  for (const char* folder : {"coms", "empty"}) {
    const BinaryRun run = Batch({"--images", At(folder)});
    EXPECT_EQ(run.status, 2) << folder << "\n" << run.err;
    EXPECT_NE(run.err.find("kestrum batch: no disk image found below " + At(folder)),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(Records(run.out, "item").empty());
  }
  // Each COM file passed over has its record; a COM file holds no files.
  const std::vector<json> passed = Records(Batch({"--images", At("coms")}).out, "passed_over");
  ASSERT_EQ(passed.size(), 2u);
  EXPECT_EQ(passed[0]["item"], At("coms/A.COM"));
  EXPECT_EQ(passed[1]["item"], At("coms/sub/B.COM"));
  EXPECT_EQ(passed[1]["size"], 900);
  EXPECT_EQ(passed[1]["not_scanned"], false);
  EXPECT_NE(passed[0]["why"].get<std::string>().find("not a disk image"), std::string::npos);
}

TEST_F(BatchUnscanned, FilesPassedOverNameTheirFormat) {
  KESTRUM_REQUIRE_TOOLS("zip", "gzip", "qemu-img", "truncate");
  dir_.Write("set/disk.img", FormattedFatVolume(2880));
  dir_.Write("set/data/GAME.COM", Program(500));
  dir_.Write("set/junk.img", std::string(1474560, 'Z'));
  const std::string set = Quote(At("set"));
  ASSERT_EQ(
      Shell("cd " + set +
            " && zip -q game.zip data/GAME.COM && gzip -k data/GAME.COM && "
            "qemu-img create -f qcow2 hd.qcow2 20M >/dev/null && truncate -s 1440K blank.img"),
      0);
  const BinaryRun run = Batch({"--images", At("set")});
  // The one image is clean, and so are the zip and the gzip file (containers,
  // items of their own), but a disk image in another format was not looked into.
  EXPECT_EQ(run.status, 2) << run.err;
  const std::vector<json> items = Records(run.out, "item");
  ASSERT_EQ(items.size(), 3u) << run.out;
  for (const json& item : items) EXPECT_EQ(item["result"], "clean") << item;
  std::map<std::string, json> passed;
  for (const json& p : Records(run.out, "passed_over")) {
    passed[fs::path(p["item"].get<std::string>()).filename().string()] = p;
  }
  const std::map<std::string, std::tuple<std::string, std::string, bool>> want = {
      {"hd.qcow2", {"qcow2", "a qcow2 disk image holding no usable DOS disk", true}},
      {"blank.img", {"blank", "a blank image (all zeros)", false}},
      {"junk.img", {"", "the size of a diskette, but its first sector is no boot sector", true}},
      {"GAME.COM", {"", "not a disk image", false}},
  };
  ASSERT_EQ(passed.size(), want.size()) << run.out;
  for (const auto& [name, expected] : want) {
    const auto& [format, why, unscanned] = expected;
    const json& p = passed[name];
    EXPECT_EQ(p.value("format", ""), format) << p;
    EXPECT_NE(p["why"].get<std::string>().find(why), std::string::npos) << p;
    EXPECT_EQ(p["not_scanned"], unscanned) << p;
    EXPECT_EQ(p["why"].get<std::string>().find("bytes per sector"), std::string::npos) << p;
  }
  EXPECT_NE(run.err.find("passed over      4"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("2 of them may hold files that were not scanned"), std::string::npos)
      << run.err;

  // What only holds no files (a blank image, plain files) leaves a clean set clean.
  for (const char* gone : {"game.zip", "data/GAME.COM.gz", "hd.qcow2", "junk.img"}) {
    fs::remove(At(std::string("set/") + gone));
  }
  EXPECT_EQ(Batch({"--images", At("set")}).status, 0);
}

// A batch that goes on with --resume takes up a findings file that holds
// passed_over records, and writes each of them once.
TEST_F(BatchUnscanned, PassedOverRecordsAreTakenUpByResume) {
  dir_.Write("set/disk.img", FormattedFatVolume(2880));
  dir_.Write("set/A.COM", Program(300));
  const std::string findings = At("findings.jsonl");
  ASSERT_EQ(Batch({"--findings", findings, "--images", At("set")}).status, 0);
  const BinaryRun again = Batch({"--resume", findings, "--images", At("set")});
  EXPECT_EQ(again.status, 0) << again.err;
  const std::string text = dir_.Read("findings.jsonl");
  EXPECT_EQ(Records(text, "passed_over").size(), 1u) << text;
  EXPECT_EQ(Records(text, "item").size(), 1u) << text;
}

// What a run records as not scanned (a partition it does not mount, the
// sectors a truncated image lacks) makes its item incomplete, named in
// `why`, and a finding on the same disk still makes it infected; a
// truncated image is scanned, as a run mounts it, not refused.
TEST_F(BatchUnscanned, WhatARunLeavesUnscannedMakesTheItemIncomplete) {
  KESTRUM_REQUIRE_TOOLS("sfdisk", "truncate", "mkfs.fat", "mcopy");
  dir_.Write("SICK.COM", SignatureFile());
  // Partition 1 FAT, an extended partition with logical drive 5 (FAT) and
  // 6 (Linux).
  auto disk = [&](const std::string& name, bool sick) {
    const std::string path = Quote(At(name));
    const std::string table =
        "start=2048, size=8192, type=6\\nstart=10240, size=20480, type=5\\n"
        "start=12288, size=8192, type=6\\nstart=22528, size=8192, type=83\\n";
    EXPECT_EQ(
        Shell("truncate -s 20M " + path + " && printf '" + table + "' | sfdisk -q " + path +
              " >/dev/null && mkfs.fat --offset=2048 " + path +
              " 4096 >/dev/null 2>&1 && mkfs.fat --offset=12288 " + path + " 4096 >/dev/null 2>&1" +
              (sick ? " && mcopy -i " + path + "@@" + std::to_string(12288 * 512) + " " +
                          Quote(At("SICK.COM")) + " ::X.COM"
                    : std::string())),
        0);
    return At(name);
  };
  std::string cut = FormattedFatVolume(2880);
  cut.resize(300000);
  dir_.Write("cut.img", cut);

  const BinaryRun run = Batch({disk("clean.img", false), disk("sick.img", true), At("cut.img")});
  EXPECT_EQ(run.status, 1) << run.err;
  std::map<std::string, json> items;
  for (const json& item : Records(run.out, "item")) {
    items[fs::path(item["item"].get<std::string>()).filename().string()] = item;
  }
  ASSERT_EQ(items.size(), 3u) << run.out;
  EXPECT_EQ(items["clean.img"]["result"], "incomplete") << items["clean.img"];
  EXPECT_EQ(items["clean.img"]["status"], 2);
  EXPECT_EQ(items["clean.img"]["why"], "not scanned: partition 6 of " + At("clean.img") +
                                           ": type 83h is not a DOS FAT partition");
  EXPECT_EQ(items["sick.img"]["result"], "infected") << items["sick.img"];
  EXPECT_EQ(items["sick.img"]["status"], 1);
  EXPECT_EQ(items["sick.img"]["infections"], 1);
  EXPECT_EQ(items["cut.img"]["result"], "incomplete") << items["cut.img"];
  EXPECT_EQ(items["cut.img"]["why"],
            "not scanned: " + At("cut.img") + ": truncated, 585 of 2880 sectors present");
  EXPECT_EQ(run.err.find("nothing was scanned"), std::string::npos) << run.err;
}

// A folder item holding archives or compressed files, which its run reads
// as plain files, is not clean either.
TEST_F(BatchUnscanned, FolderHoldingContainersIsNotClean) {
  KESTRUM_REQUIRE_TOOLS("zip", "gzip");
  dir_.Write("dos/A.COM", Program(300));
  dir_.Write("dos/sets/disk.img", FormattedFatVolume(720));
  ASSERT_EQ(Shell("cd " + Quote(At("dos/sets")) + " && zip -qm set.zip disk.img && cp " +
                  Quote(At("dos/A.COM")) + " B.COM && gzip B.COM"),
            0);
  const BinaryRun run = Batch({At("dos")});
  EXPECT_EQ(run.status, 2) << run.err;
  const std::vector<json> items = Records(run.out, "item");
  ASSERT_EQ(items.size(), 1u) << run.out;
  EXPECT_EQ(items[0]["result"], "unopened");
  EXPECT_EQ(items[0]["unopened_containers"], 2);
  EXPECT_FALSE(items[0].contains("unopened_images"));
  EXPECT_NE(items[0]["why"].get<std::string>().find("holds 2 containers"), std::string::npos)
      << items[0];
}

}  // namespace
}  // namespace kestrum::test
