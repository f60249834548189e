// Run folders go on to the next run only when left as a run finds them.
#include "app/batch/lanes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_machine.h"

namespace kestrum::batch {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Makes missing parent folders and then truncates whatever file is there, so one call serves both
// to create a file and to rewrite it. The stream is a temporary that closes at the end of its
// statement, so the bytes are written before a later Give or Take looks at the lane.
void Put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A first run as the program leaves one: its drive with the program file
// and its settings file.
void FirstRun(const fs::path& lane) {
  Put(lane / "data/kestrum/KESTRUM.EXE", "MZ program");
  Put(lane / "data/kestrum/QZ.INI", "[settings]");
}

// Each case takes one lane three times: empty, after a first run's files, and after the second
// run's change. New bytes in QZ.INI still leave the lane reusable, while a changed KESTRUM.EXE or
// an added file or folder, even an empty one, does not.
TEST(Lanes, ALaneLeftAsFoundIsReusedAnyOtherIsRemoved) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> secondRun;
    bool reused;
  };
  const std::vector<Case> cases = {
      {"nothing changed", [](const fs::path&) {}, true},
      {"settings rewritten", [](const fs::path& l) { Put(l / "data/kestrum/QZ.INI", "[x]"); },
       true},
      {"a file on its C:", [](const fs::path& l) { Put(l / "work/HALDOR.RPT", "r"); }, false},
      {"foreign code saved", [](const fs::path& l) { Put(l / "data/kestrum/VIR-CODE", "v"); },
       false},
      {"program file changed",
       [](const fs::path& l) { Put(l / "data/kestrum/KESTRUM.EXE", "MZ program, grown"); }, false},
      {"a temporary file left", [](const fs::path& l) { Put(l / "tmp123", ""); }, false},
      {"a folder on its C:", [](const fs::path& l) { fs::create_directory(l / "work/DIR"); },
       false},
  };
  for (const Case& c : cases) {
    TempDir root;
    Lanes lanes(root.str());
    std::string error;
    const std::string first = lanes.Take(error);
    ASSERT_FALSE(first.empty()) << error;
    EXPECT_TRUE(fs::is_directory(fs::path(first) / "work"));
    FirstRun(first);
    lanes.Give(first);
    // The first run's files must be accepted as the lane's found state; otherwise the comparison
    // after the second run would say nothing about that run's change.
    ASSERT_EQ(lanes.Take(error), first) << c.what;
    c.secondRun(first);
    lanes.Give(first);
    const std::string next = lanes.Take(error);
    EXPECT_EQ(next == first, c.reused) << c.what;
    // A lane that is not reused must be gone from the disk, not merely passed over.
    EXPECT_EQ(fs::exists(first), c.reused) << c.what;
    EXPECT_TRUE(fs::is_empty(fs::path(next) / "work")) << c.what;
  }
}

TEST(Lanes, RunsAtTheSameTimeNeverShareALane) {
  TempDir root;
  Lanes lanes(root.str());
  std::string error;
  const std::string a = lanes.Take(error);
  const std::string b = lanes.Take(error);
  EXPECT_NE(a, b);
  // The first lane is still out here, so the next Take can only answer with the one just given
  // back, which nothing was written to.
  lanes.Give(b);
  EXPECT_EQ(lanes.Take(error), b);
}

}  // namespace
}  // namespace kestrum::batch
