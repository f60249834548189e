// The README's recipe for spreading a collection over several machines with
// GNU parallel, run as written over the local machine as two job slots (on
// the local machine parallel has nothing to copy: the files stay in place).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/support/fat_test_support.h"
#include "tests/support/readme_recipe.h"
#include "tests/support/required_tools.h"
#include "tests/support/scan_test_support.h"
#include "tests/support/shell.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The shell lines of the README's recipe, with the remote hosts replaced by
// the local machine.
std::string Recipe() {
  return ReadmeRecipe({{"8/host1,8/host2,8/host3", "2/:"}, {"8/host1,8/host2", "2/:"}});
}

TEST(ParallelRecipe, ImagesScannedAsJobsGiveOneFileOfRecords) {
  KESTRUM_REQUIRE_TOOLS("parallel", "jq", "mkfs.fat", "mcopy");
  const std::string recipe = Recipe();
  ASSERT_FALSE(recipe.empty()) << "the README has no recipe for GNU parallel";
  TempDir dir;
  dir.Mkdir("images");
  const std::string sick = dir.Write("sick.com", SignatureFile()).string();
  for (const char* name : {"images/one.img", "images/two disk.img", "images/clean.img"}) {
    const std::string image = (dir.path() / name).string();
    MakeFatImage(image, 1440, 12);
    if (std::string(name) != "images/clean.img") {
      ASSERT_EQ(0, Shell("mcopy -i " + Quote(image) + " " + Quote(sick) + " ::/SICK.COM"));
    }
  }
  fs::remove(sick);
  const std::string before =
      ShellOutput("cd " + Quote(dir.str()) + " && cat images/*.img | md5sum");
  dir.Write("recipe.sh", recipe);
  // parallel keeps its own files in the home folder: one of the test's.
  dir.Write("home/.parallel/will-cite", "");
  const std::string bin = fs::path(KESTRUM_BINARY).parent_path().string();
  const std::string command = "cd " + Quote(dir.str()) + " && HOME=" + Quote(dir.str() + "/home") +
                              " TMPDIR=" + Quote(dir.str()) + " PATH=" + Quote(bin) +
                              ":\"$PATH\" sh recipe.sh 2>recipe.err";
  const std::string counts = ShellOutput(command);
  EXPECT_EQ(counts, "      1 clean\n      2 infected\n") << recipe << dir.Read("recipe.err");

  std::map<std::string, json> items;
  size_t findings = 0;
  std::ifstream in(dir.path() / "findings.jsonl");
  for (std::string line; std::getline(in, line);) {
    const json record = json::parse(line);
    if (record["type"] == "item") items[record["item"]] = record;
    if (record["type"] == "finding") {
      ++findings;
      EXPECT_EQ(record["dos_path"], "A:\\SICK.COM");
      EXPECT_NE(record["item"], "images/clean.img");
    }
  }
  EXPECT_EQ(findings, 2u);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items["images/two disk.img"]["result"], "infected");
  EXPECT_EQ(items["images/clean.img"]["result"], "clean");
  EXPECT_EQ(ShellOutput("cd " + Quote(dir.str()) + " && cat images/*.img | md5sum"), before);
}

}  // namespace
}  // namespace kestrum::test
