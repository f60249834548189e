// Remove mode on writable host folders, whole runs of the binary. It costs
// about what a read-only scan costs: putting back the attributes of each
// tested program writes nothing and has its folder listed no second time
// (counted in calls to the host, KESTRUM_HOST_CALLS, not timed: one listing
// a file would make it grow with the square of the folder's size). A rename
// the host refuses is in the record with the host's words.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/kestrum_binary.h"
#include "tests/support/records.h"
#include "tests/support/required_tools.h"
#include "tests/support/scan_test_support.h"
#include "tests/support/shell.h"

namespace {

using kestrum::test::BinaryRun;
using kestrum::test::TempDir;

// "host calls: program N, workers M" from standard error; -1 when absent.
long ProgramCalls(const std::string& err) {
  const size_t at = err.find("host calls: program ");
  if (at == std::string::npos) return -1;
  long program = -1, workers = -1;
  if (std::sscanf(err.c_str() + at, "host calls: program %ld, workers %ld", &program, &workers) !=
      2) {
    return -1;
  }
  return program + workers;
}

TEST(RemoveModeCalls, PuttingAttributesBackListsNoFolderAgain) {
  TempDir dir, c, program;
  constexpr int kFiles = 400;
  for (int i = 0; i < kFiles; ++i) {
    c.Write("DIR/F" + std::to_string(i) + ".COM", std::string(300, '\x90'));
  }
  // The carrier in a folder of its own that the walk comes to last: a
  // folder listed in the clock tick of its last change is listed again
  // when next asked, by design, until the tick has passed.
  c.Write("ZZZ/SICK.COM", kestrum::test::SignatureFile());
  // A folder changed a while ago, as a tree to be scanned is.
  const struct timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimes((c.path() / "DIR").c_str(), past), 0);

  const auto run = [&](bool remove) {
    std::vector<std::string> args = {"--headless",   "--unattended",    "--drive",
                                     "C=" + c.str(), "--program-drive", "D=" + program.str()};
    if (remove) args.push_back("--remove-all");
    args.push_back("C:\\");
    if (remove) args.push_back("/R");
    return kestrum::test::RunKestrum(dir, args, "export KESTRUM_HOST_CALLS=1");
  };
  const BinaryRun readOnly = run(false);
  const BinaryRun removing = run(true);
  EXPECT_EQ(removing.status, 0) << removing.err;
  EXPECT_TRUE(c.Exists("ZZZ/SICK.KRX"));
  const long scan = ProgramCalls(readOnly.err);
  const long remove = ProgramCalls(removing.err);
  ASSERT_GT(scan, 0) << readOnly.err;
  ASSERT_GT(remove, 0) << removing.err;
  // A few calls a program to look at its attributes; a listing of the
  // folder for each would be some 800 calls a program.
  EXPECT_LT(remove, scan + 10 * kFiles) << "read-only " << scan << ", remove mode " << remove;
}

// An immutable file (chattr +i) cannot be renamed, even by root: the
// finding says not restored and host_errors says why.
TEST(RemoveModeRecord, ARenameTheHostRefusesIsInHostErrorsWithTheHostsWords) {
  KESTRUM_REQUIRE_TOOLS("chattr");
  TempDir dir, c, program;
  const auto sick = c.Write("DIR/SICK.COM", kestrum::test::SignatureFile());
  const std::string quoted = kestrum::test::ShellQuote(sick.string());
  ASSERT_EQ(kestrum::test::ShellStatus("chattr +i " + quoted + " 2>/dev/null"), 0)
      << "chattr +i is refused here (needs root and a file system that keeps the flag)";
  struct Mutable {
    std::string file;
    ~Mutable() { kestrum::test::ShellStatus("chattr -i " + file); }
  } again{quoted};
  const BinaryRun run = kestrum::test::RunKestrum(
      dir, {"--headless", "--unattended", "--remove-all", "--findings", "-", "--drive",
            "C=" + c.str(), "--program-drive", "D=" + program.str(), "C:\\DIR", "/R"});
  const std::vector<nlohmann::json> records = kestrum::test::ParseRecords(run.out);
  const auto findings = kestrum::test::RecordsOfType(records, "finding");
  ASSERT_EQ(findings.size(), 1u) << run.out << run.err;
  EXPECT_EQ(findings[0].at("outcome"), "not restored");
  EXPECT_NE(findings[0].value("error", "").find("DOS error 5 (access denied)"), std::string::npos)
      << findings[0].dump();
  EXPECT_TRUE(c.Exists("DIR/SICK.COM"));
  const auto runs = kestrum::test::RecordsOfType(records, "run");
  ASSERT_EQ(runs.size(), 1u);
  bool told = false;
  for (const nlohmann::json& e : runs[0].at("host_errors")) {
    if (e.at("path") != sick.string()) continue;
    const std::string error = e.at("error");
    told = error.find("could not be renamed to DIR/SICK.KRX") != std::string::npos &&
           error.find("Operation not permitted") != std::string::npos;
  }
  EXPECT_TRUE(told) << runs[0].dump();
}

}  // namespace
