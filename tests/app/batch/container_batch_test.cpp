// kestrum batch over containers: each disk image inside an archive is an
// item of its own, named by its `//` string, and the rest of the archive's
// files one more item; a member that cannot be read leaves its item
// incomplete; --images finds containers below a folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "tests/support/crashing_cab.h"
#include "tests/support/fat_test_support.h"
#include "tests/support/kestrum_binary.h"
#include "tests/support/records.h"
#include "tests/support/required_tools.h"
#include "tests/support/scan_test_support.h"
#include "tests/support/spine_support.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

using nlohmann::json;

struct ItemSeen {
  std::string result;
  int status = -1;
  std::string why;
};

std::map<std::string, ItemSeen> Items(const std::string& out) {
  std::map<std::string, ItemSeen> items;
  for (const json& r : RecordsOfType(ParseRecords(out), "item")) {
    items[r["item"]] = {r["result"], r["status"], r.value("why", "")};
  }
  return items;
}

class ContainerBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    KESTRUM_REQUIRE_TOOLS("zip", "gzip", "mkfs.fat", "mcopy");
    dir_.Write("in/LOOSE.COM", SignatureFile());
    dir_.Write("in/README.TXT", "hello\n");
    dir_.Write("lock/LOCK.COM", SignatureFile());
    const std::string d1 = MakeDiskette(dir_, "in/D1.IMG");
    ASSERT_FALSE(d1.empty());
    ASSERT_EQ(
        Shell("mcopy -i " + Quote(d1) + " " + Quote(dir_.str() + "/in/LOOSE.COM") + " ::X.COM"), 0);
    ASSERT_FALSE(MakeDiskette(dir_, "in/D2.IMG").empty());
    dir_.Mkdir("sets");
    dir_.Write("sets/crash.cab", CrashingCab());
    dir_.Mkdir("vm");
    const std::string d = Quote(dir_.str());
    ASSERT_EQ(Shell("cd " + d +
                    "/in && zip -q ../sets/set.zip D1.IMG D2.IMG LOOSE.COM README.TXT"
                    " && zip -q ../sets/images.zip D1.IMG D2.IMG"
                    " && zip -q ../sets/enc.zip README.TXT && cd ../lock"
                    " && zip -q -P secret ../sets/enc.zip LOCK.COM"
                    " && gzip -c ../in/D1.IMG > ../sets/d1.img.gz"),
              0);
  }
  TempDir dir_;
};

TEST_F(ContainerBatch, EachImageInsideIsAnItemAndTheLooseFilesOneMore) {
  const BinaryRun run =
      RunKestrum(dir_, {"batch", "--findings", "-", "sets/set.zip", "sets/images.zip",
                        "sets/enc.zip", "sets/d1.img.gz", "sets/crash.cab"});
  EXPECT_EQ(run.status, 1) << run.err;
  const std::map<std::string, ItemSeen> items = Items(run.out);
  const std::map<std::string, std::pair<std::string, int>> expected = {
      {"sets/set.zip//D1.IMG", {"infected", 1}},
      {"sets/set.zip//D2.IMG", {"clean", 0}},
      {"sets/set.zip", {"infected", 1}},  // LOOSE.COM; the images are not scanned again
      {"sets/images.zip//D1.IMG", {"infected", 1}},
      {"sets/images.zip//D2.IMG", {"clean", 0}},
      {"sets/enc.zip", {"incomplete", 2}},
      {"sets/d1.img.gz", {"infected", 1}},
      // The archive library crashes on it: not scanned, and the batch goes on.
      {"sets/crash.cab", {"incomplete", 2}},
  };
  ASSERT_EQ(items.size(), expected.size()) << run.out;
  for (const auto& [name, want] : expected) {
    ASSERT_TRUE(items.count(name)) << name << "\n" << run.out;
    EXPECT_EQ(items.at(name).result, want.first) << name << ": " << items.at(name).why;
    EXPECT_EQ(items.at(name).status, want.second) << name;
  }
  EXPECT_NE(items.at("sets/enc.zip").why.find("LOCK.COM: encrypted"), std::string::npos)
      << items.at("sets/enc.zip").why;
  const std::vector<json> crashRuns = RecordsOfType(ParseRecords(run.out), "run");
  bool crashTold = false;
  for (const json& r : crashRuns) {
    if (r.value("item", "") != "sets/crash.cab") continue;
    for (const json& e : r["not_scanned"]) {
      crashTold |=
          e["what"] == "container" &&
          e["reason"].get<std::string>().find("crashed on it (signal 11)") != std::string::npos;
    }
  }
  EXPECT_TRUE(crashTold) << run.out;
  // Each item inside a container names the outermost file by its size and
  // SHA-256, and each layer's format.
  const std::string zipSha = ShellOutput("sha256sum " + Quote(dir_.str() + "/sets/set.zip") +
                                         " | cut -c1-64 | tr -d '\\n'");
  const std::map<std::string, std::vector<std::string>> formats = {
      {"sets/set.zip//D1.IMG", {"zip", "fat"}},
      {"sets/set.zip", {"zip"}},
      {"sets/d1.img.gz", {"gzip", "fat"}},
  };
  for (const json& r : RecordsOfType(ParseRecords(run.out), "item")) {
    const std::string name = r["item"];
    if (name.rfind("sets/set.zip", 0) == 0) {
      EXPECT_EQ(r["sha256"], zipSha) << r;
      EXPECT_EQ(r["size"], std::filesystem::file_size(dir_.str() + "/sets/set.zip")) << r;
    }
    if (formats.count(name)) {
      EXPECT_EQ(r["formats"], json(formats.at(name))) << r;
    }
  }
  // The loose files' run leaves the images to their own items.
  for (const json& f : RecordsOfType(ParseRecords(run.out), "finding")) {
    if (f["item"] == "sets/set.zip") {
      EXPECT_EQ(f["layers"].back(), "LOOSE.COM");
    }
  }
}

TEST_F(ContainerBatch, ImagesFindsContainersBelowAFolder) {
  const BinaryRun run = RunKestrum(dir_, {"batch", "--findings", "-", "--images", "sets"});
  EXPECT_EQ(run.status, 1) << run.err;
  const std::map<std::string, ItemSeen> items = Items(run.out);
  for (const char* name : {"sets/set.zip//D1.IMG", "sets/set.zip//D2.IMG", "sets/set.zip",
                           "sets/images.zip//D1.IMG", "sets/enc.zip", "sets/d1.img.gz"}) {
    EXPECT_TRUE(items.count(name)) << name << "\n" << run.out;
  }
  EXPECT_FALSE(items.count("sets/images.zip")) << "a zip of images alone has no loose files";
}

TEST_F(ContainerBatch, VirtualDisksAreDisks) {
  KESTRUM_REQUIRE_TOOLS("qemu-img", "sfdisk", "truncate", "mmd", "zip");
  ASSERT_EQ(Shell("cd " + Quote(dir_.str()) +
                  " && truncate -s 20M disk.raw && echo 'start=2048, type=06' | sfdisk -q disk.raw"
                  " && mkfs.fat -F 16 --offset=2048 disk.raw 18000 >/dev/null 2>&1"
                  " && mcopy -i disk.raw@@1M in/LOOSE.COM ::X.COM"
                  " && qemu-img convert -f raw -O vhdx disk.raw vm/pc.vhdx"
                  " && qemu-img convert -f raw -O qcow2 disk.raw vm/pc.qcow2"
                  " && qemu-img create -q -f qcow2 vm/gone.qcow2 20M"
                  " && qemu-img create -q -f qcow2 -b gone.qcow2 -F qcow2 vm/over.qcow2"
                  " && rm vm/gone.qcow2"),
            0);
  const BinaryRun run = RunKestrum(dir_, {"batch", "--findings", "-", "--images", "vm"});
  EXPECT_EQ(run.status, 1) << run.err;
  const std::map<std::string, ItemSeen> items = Items(run.out);
  EXPECT_EQ(items.at("vm/pc.vhdx").result, "infected") << items.at("vm/pc.vhdx").why;
  EXPECT_EQ(items.at("vm/pc.qcow2").result, "infected") << items.at("vm/pc.qcow2").why;
  // An overlay without its backing file is named, not passed over in silence.
  ASSERT_TRUE(items.count("vm/over.qcow2")) << run.out;
  EXPECT_EQ(items.at("vm/over.qcow2").status, 2);
  EXPECT_NE(items.at("vm/over.qcow2").why.find("backing file gone.qcow2 is missing"),
            std::string::npos)
      << items.at("vm/over.qcow2").why;

  // Inside an archive they are disks too, never plain files of a clean item.
  ASSERT_EQ(Shell("cd " + Quote(dir_.str()) + "/vm && zip -q ../vms.zip pc.vhdx pc.qcow2"), 0);
  const BinaryRun zipped = RunKestrum(dir_, {"batch", "--findings", "-", "vms.zip"});
  EXPECT_EQ(zipped.status, 1) << zipped.err;
  const std::map<std::string, ItemSeen> inside = Items(zipped.out);
  ASSERT_TRUE(inside.count("vms.zip//pc.vhdx")) << zipped.out;
  EXPECT_EQ(inside.at("vms.zip//pc.vhdx").result, "infected");
  EXPECT_EQ(inside.at("vms.zip//pc.qcow2").result, "infected");
  EXPECT_FALSE(inside.count("vms.zip")) << "no loose files besides the disks";
}

// The findings and runs of a batch, each as its image's file name and what
// is left once the name of the collection is taken away: the same images
// give the same lines whether they lie in a folder or in a zip.
std::multiset<std::string> Seen(const std::string& out, const std::string& collection) {
  std::multiset<std::string> seen;
  auto image = [&](const std::string& item) {
    EXPECT_EQ(item.compare(0, collection.size(), collection), 0) << item;
    return item.substr(item.rfind('/') + 1);
  };
  for (const json& r : ParseRecords(out)) {
    const std::string type = r.value("type", "");
    if (type == "finding") {
      seen.insert("finding " + image(r["item"]) + " " + r.value("dos_path", "") + " " +
                  r.value("sha256", "") + " " + r.value("outcome", "") + " " +
                  r["layers"].back().get<std::string>());
    } else if (type == "item") {
      seen.insert("item " + image(r["item"]) + " " + r["result"].get<std::string>() + " " +
                  std::to_string(r["files_processed"].get<int>()) + " " +
                  std::to_string(r["infections"].get<int>()));
    }
  }
  return seen;
}

TEST_F(ContainerBatch, AZipOfImagesFindsWhatTheFolderOfThemFinds) {
  // More images than jobs, so that their runs wait for the members unpacked
  // ahead of them; one infected image past the first few.
  const std::string d = Quote(dir_.str());
  ASSERT_EQ(Shell("cd " + d +
                  " && mkdir imgs && cp in/D1.IMG imgs/A1.IMG"
                  " && for n in 2 3 4 5 6 7; do cp in/D2.IMG imgs/A$n.IMG; done"
                  " && cp in/D1.IMG imgs/A8.IMG && cd imgs && zip -q ../sets/imgs.zip *.IMG"),
            0);
  const BinaryRun folder =
      RunKestrum(dir_, {"batch", "--jobs", "2", "--findings", "-", "--images", "imgs"});
  const BinaryRun zipped =
      RunKestrum(dir_, {"batch", "--jobs", "2", "--findings", "-", "sets/imgs.zip"});
  EXPECT_EQ(folder.status, 1) << folder.err;
  EXPECT_EQ(zipped.status, 1) << zipped.err;
  const std::multiset<std::string> inFolder = Seen(folder.out, "imgs");
  EXPECT_EQ(inFolder.size(), 10u) << folder.out;  // 8 items, 2 findings
  EXPECT_EQ(Seen(zipped.out, "sets/imgs.zip"), inFolder) << zipped.out;
  // The findings inside the zip name it and the member, as a run of the
  // member's own `//` string does.
  for (const json& r : RecordsOfType(ParseRecords(zipped.out), "finding")) {
    const std::string item = r["item"];
    const std::string member = item.substr(item.rfind('/') + 1);
    const std::string zip = dir_.str() + "/sets/imgs.zip";
    EXPECT_EQ(r["layers"], json::array({zip, member, "X.COM"})) << r.dump();
    EXPECT_EQ(r["layer_path"], zip + "//" + member + "//X.COM") << r.dump();
  }
}

TEST_F(ContainerBatch, AnUnpackedMemberIsOnlyASealedMemoryFile) {
  // The batch hands a run its member as a sealed memory-backed file; any
  // other descriptor is refused, not read as the member.
  const std::string zip = dir_.str() + "/sets/images.zip";
  const BinaryRun run =
      RunKestrum(dir_, {"--headless", "--unattended", "--findings", "-",
                        "--drive=A=" + zip + "//D1.IMG,ro,member=0:zip", "--", "A:\\"});
  EXPECT_EQ(run.status, 65) << run.err;
  EXPECT_NE(run.err.find("is no sealed memory-backed file"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace kestrum::test
