// Item records of images carry the image's size and SHA-256 as found (in
// remove mode too, before anything on it is renamed); folders carry neither.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch/image_digest.h"
#include "tests/support/fat_test_support.h"
#include "tests/support/kestrum_binary.h"
#include "tests/support/required_tools.h"
#include "tests/support/scan_test_support.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

using nlohmann::json;

// Gives the first record of type "item" in the program's output, or a null value if there is none.
// Each line up to that record must be valid JSON, because json::parse throws on anything else.
json ItemOf(const std::string& out) {
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const json record = json::parse(line);
    if (record["type"] == "item") return record;
  }
  return json();
}

// An outside tool gives the reference hash, so the program's own hashing is not checked against
// itself. The cut keeps the 64 hex digits and drops the file name; tr removes the newline, so the
// result compares equal to a bare digest.
std::string Sha256Sum(const std::string& path) {
  return ShellOutput("sha256sum " + Quote(path) + " | cut -c1-64 | tr -d '\\n'");
}

TEST(ItemDigest, ImagesCarrySizeAndHashAsFound) {
  KESTRUM_REQUIRE_TOOLS("mkfs.fat", "mcopy", "sha256sum");
  TempDir dir;
  const std::string image = (dir.path() / "d.img").string();
  MakeFatImage(image, 1440, 12, "DIGEST");
  const std::string sick = dir.Write("SICK.COM", SignatureFile()).string();
  ASSERT_EQ(Shell("mcopy -i " + Quote(image) + " " + Quote(sick) + " ::/SICK.COM"), 0);
  const std::string before = Sha256Sum(image);
  ASSERT_EQ(before.size(), 64u);

  // Read-only goes first: remove mode changes the image, and both runs must start from the bytes
  // that `before` was taken from.
  for (const bool remove : {false, true}) {
    std::vector<std::string> args = {"batch"};
    if (remove) args.push_back("--remove-all");
    args.push_back(image);
    const BinaryRun run = RunKestrum(dir, args);
    EXPECT_EQ(run.status, 1) << run.err;
    const json item = ItemOf(run.out);
    // 1440 KiB is 1440 * 1024 = 1474560 bytes.
    EXPECT_EQ(item["size"], 1474560) << item;
    EXPECT_EQ(item["sha256"], before) << "remove mode " << remove << ": " << item;
  }
  EXPECT_NE(Sha256Sum(image), before) << "remove mode renamed the file on the image";

  const BinaryRun folder = RunKestrum(dir, {"batch", dir.Mkdir("plain").string()});
  const json item = ItemOf(folder.out);
  EXPECT_FALSE(item.contains("size")) << item;
  EXPECT_FALSE(item.contains("sha256")) << item;

  std::string error;
  EXPECT_EQ(batch::FileSha256(image, error), Sha256Sum(image));
  // Checked before the next call, which shares `error` and has to fill it.
  EXPECT_EQ(error, "");
  EXPECT_EQ(batch::FileSha256((dir.path() / "missing").string(), error), "");
  EXPECT_NE(error, "");
}

}  // namespace
}  // namespace kestrum::test
