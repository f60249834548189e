// tools/check-layers on small trees of its own: each include against the
// layer table, the ".cpp only" layers after "|" refused in headers, and the
// project's own tree.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/shell.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

const std::string kChecker = std::string(KESTRUM_SOURCE_DIR) + "/tools/check-layers";

struct Checked {
  // Stays -1 when no status line is found, which matches neither the 0 nor the 1 the tests expect.
  int status = -1;
  std::string output;
};

Checked Check(const std::string& root) {
  Checked c;
  // ShellCapture returns only standard output, so the checker's error stream is merged into it and
  // the shell echoes the exit status as a last line.
  const std::string out =
      ShellCapture(ShellQuote(kChecker) + " " + ShellQuote(root) + " 2>&1; echo \"status=$?\"");
  // The last match is the one echo wrote, even if the checker's own output holds the same text.
  // For "status=1" the number starts 7 characters on, and stoi stops at the newline.
  const size_t at = out.rfind("status=");
  if (at == std::string::npos) return c;
  c.status = std::stoi(out.substr(at + 7));
  c.output = out.substr(0, at);
  return c;
}

// Bottom up: low; side; mid sees low everywhere and side in its .cpp files.
constexpr const char* kTable =
    "# layer  may include\n"
    "low\n"
    "side\n"
    "mid      low | side\n";

struct IncludeCase {
  const char* file;     // the file that includes
  const char* target;   // what it includes
  const char* refusal;  // what the checker says, or nullptr when it allows it
};

class CheckLayers : public ::testing::TestWithParam<IncludeCase> {};

TEST_P(CheckLayers, JudgesOneInclude) {
  const IncludeCase& c = GetParam();
  TempDir root;
  root.Write("tools/layers.txt", kTable);
  root.Write("low/low.h", "#pragma once\n");
  root.Write("side/side.h", "#pragma once\n");
  root.Write("mid/mid.h", "#pragma once\n");
  root.Write(c.file, std::string("#include <string>\n#include \"") + c.target + "\"\n");
  const Checked r = Check(root.str());
  if (c.refusal) {
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(std::string(c.file) + ":2: " + c.refusal), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find(", 1 not allowed"), std::string::npos) << r.output;
  } else {
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(", 0 not allowed"), std::string::npos) << r.output;
  }
}

// The same pair, mid and side, is allowed from a .cpp file and refused from a header. A layer may
// include itself although the table does not list it, and none/none.h is refused without ever
// being created.
INSTANTIATE_TEST_SUITE_P(
    Includes, CheckLayers,
    ::testing::Values(
        IncludeCase{"mid/use.cpp", "side/side.h", nullptr},
        IncludeCase{"mid/use.h", "side/side.h",
                    "a header of mid may not include side (side/side.h): only its .cpp files may"},
        IncludeCase{"mid/use.h", "low/low.h", nullptr},
        IncludeCase{"mid/use.cpp", "low/low.h", nullptr},
        IncludeCase{"mid/use.h", "mid/mid.h", nullptr},
        IncludeCase{"low/use.cpp", "mid/mid.h", "low may not include mid (mid/mid.h)"},
        IncludeCase{"side/use.h", "low/low.h", "side may not include low (low/low.h)"},
        IncludeCase{"mid/use.h", "none/none.h", "includes none/none.h, which is in no layer"}));

// Layers are listed bottom up, so low names a layer that comes after it. Neither header includes
// anything, so the refusal comes from the table alone.
TEST(CheckLayersTable, RefusesALayerThatNamesOneAboveIt) {
  TempDir root;
  root.Write("tools/layers.txt", "low     | high\nhigh\n");
  root.Write("low/low.h", "#pragma once\n");
  root.Write("high/high.h", "#pragma once\n");
  const Checked r = Check(root.str());
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("low names high, which is not a layer below it"), std::string::npos)
      << r.output;
}

TEST(CheckLayersTable, TheSourceTreeKeepsItsLayers) {
  const Checked r = Check(KESTRUM_SOURCE_DIR);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(", 0 not allowed"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace kestrum::test
