// kestrum batch --resume: a batch killed at any point (the batch and its
// runs at once, as a reboot would) goes on from its findings file, and the
// file at the end holds what an unbroken batch writes: for each item the
// same records in the same order, once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/kestrum_binary.h"
#include "tests/support/scan_test_support.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Folders of a few files, every third with a carrier; their names.
std::vector<std::string> MakeCollection(const TempDir& dir, int count) {
  std::vector<std::string> items;
  for (int i = 0; i < count; ++i) {
    const std::string item = "items/f" + std::to_string(i);
    for (int f = 0; f < 6; ++f) {
      dir.Write(item + "/SUB/P" + std::to_string(f) + ".COM", PlainFile(300 + f, 0xE9));
    }
    if (i % 3 == 1) dir.Write(item + "/SICK.COM", SignatureFile());
    items.push_back(item);
  }
  return items;
}

// The records of each item, in order, without what differs from one run to
// the next anyway: times, memory, and the path of the run's own program drive.
std::map<std::string, std::vector<json>> ByItem(const fs::path& findings, size_t& items) {
  std::map<std::string, std::vector<json>> out;
  items = 0;
  std::ifstream in(findings);
  for (std::string line; std::getline(in, line);) {
    json record = json::parse(line);
    record.erase("elapsed_s");
    record.erase("peak_rss_kb");
    if (record.contains("drives")) {
      for (json& drive : record["drives"]) {
        if (drive.value("program", false)) drive.erase("path");
      }
    }
    if (record["type"] == "item") ++items;
    out[record["item"].get<std::string>()].push_back(std::move(record));
  }
  return out;
}

// Starts `args` in a process group of its own in `dir`.
pid_t StartGroup(const TempDir& dir, const std::vector<std::string>& args) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    if (::chdir(dir.str().c_str()) != 0) ::_exit(127);
    ::setenv("TMPDIR", (dir.path() / "tmp").c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(KESTRUM_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(KESTRUM_BINARY, argv.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  return pid;
}

// Kills the group after `delay`, or lets it end first; its status, and
// whether it was killed. Waits until nothing of the group is left.
int KillAfter(pid_t pid, std::chrono::microseconds delay, bool& killed) {
  int status = 0;
  const auto until = Clock::now() + delay;
  killed = false;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= until) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      killed = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // The runs of a killed batch go too, and come to this process (a
  // subreaper) to be waited for: none outlives the test.
  ::kill(-pid, SIGKILL);
  while (::waitpid(-pid, nullptr, 0) > 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Orphans of the killed batches come to this process while it lasts.
struct Subreaper {
  Subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~Subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

TEST(BatchResume, KilledAtRandomPointsEndsAsAnUnbrokenBatch) {
  const Subreaper reaper;
  TempDir dir;
  dir.Mkdir("tmp");
  const std::vector<std::string> items = MakeCollection(dir, 12);
  std::vector<std::string> whole = {"batch", "--jobs", "3", "--findings", "whole.jsonl"};
  whole.insert(whole.end(), items.begin(), items.end());
  const auto started = Clock::now();
  const BinaryRun unbroken = RunKestrum(dir, whole);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
  ASSERT_EQ(unbroken.status, 1) << unbroken.err;
  size_t wholeItems = 0;
  const auto expected = ByItem(dir.path() / "whole.jsonl", wholeItems);
  ASSERT_EQ(wholeItems, items.size());

  std::vector<std::string> resume = {"batch", "--jobs", "3", "--resume", "resumed.jsonl"};
  resume.insert(resume.end(), items.begin(), items.end());
  std::mt19937 random(20270104);
  for (int attempt = 0; attempt < 6; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    std::uniform_int_distribution<long> delay(0, took.count());
    int status = 0;
    bool killed = true;
    for (int kills = 0; killed; ++kills) {
      // Killed at a random point a few times, then left to end.
      const auto wait = kills < 3 ? std::chrono::microseconds(delay(random))
                                  : std::chrono::microseconds(std::chrono::seconds(60));
      status = KillAfter(StartGroup(dir, resume), wait, killed);
      if (!killed) break;
      // Killed: whatever it left must still be taken up.
      ASSERT_LT(kills, 4);
    }
    EXPECT_EQ(status, 1);
    size_t resumedItems = 0;
    const auto got = ByItem(dir.path() / "resumed.jsonl", resumedItems);
    EXPECT_EQ(resumedItems, items.size());
    EXPECT_EQ(got, expected);
    // Taken up again when all is done: nothing more is scanned or written.
    const std::string before = dir.Read("resumed.jsonl");
    const BinaryRun again = RunKestrum(dir, resume);
    EXPECT_EQ(again.status, 1) << again.err;
    EXPECT_EQ(dir.Read("resumed.jsonl"), before);
    fs::remove(dir.path() / "resumed.jsonl");
  }
}

// What a stop can leave: a line cut short at the end, the records of items
// under way (interleaved with others), and an interrupted item. The file
// keeps exactly the records of the items that are done, in their order;
// a line that is no record refuses the resume and leaves the file as it is.
TEST(BatchResume, KeepsTheDoneItemsRecordsAndRefusesWhatIsNoRecord) {
  TempDir dir;
  const std::vector<std::string> items = MakeCollection(dir, 4);
  const std::string done0 = R"({"schema":1,"item":"items/f0","type":"run","status":0})";
  const std::string item0 =
      R"({"schema":1,"type":"item","item":"items/f0","result":"clean","status":0,)"
      R"("files_processed":6,"infections":0,"elapsed_s":0.01})";
  const std::string half1 = R"({"schema":1,"item":"items/f1","type":"finding"})";
  const std::string interrupted2 =
      R"({"schema":1,"type":"item","item":"items/f2","result":"interrupted","status":143})";
  dir.Write("stopped.jsonl", done0 + "\n" + half1 + "\n" + item0 + "\n" + interrupted2 + "\n" +
                                 R"({"schema":1,"item":"items/f3","ty)");
  std::vector<std::string> resume = {"batch", "--jobs", "2", "--resume", "stopped.jsonl"};
  resume.insert(resume.end(), items.begin(), items.end());
  const BinaryRun run = RunKestrum(dir, resume);
  EXPECT_EQ(run.status, 1) << run.err;
  std::ifstream in(dir.path() / "stopped.jsonl");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], done0);
  EXPECT_EQ(lines[1], item0);
  std::map<std::string, int> itemRecords;
  for (const std::string& line : lines) {
    const json record = json::parse(line);
    if (record["type"] == "item") ++itemRecords[record["item"]];
    EXPECT_NE(record.value("result", ""), "interrupted") << line;
  }
  EXPECT_EQ(itemRecords, (std::map<std::string, int>{
                             {"items/f0", 1}, {"items/f1", 1}, {"items/f2", 1}, {"items/f3", 1}}));
  // The summary counts the item done before the stop.
  EXPECT_NE(run.err.find("items           4"), std::string::npos) << run.err;

  const std::string bad = done0 + "\nnot a record\n" + item0 + "\n";
  dir.Write("bad.jsonl", bad);
  resume[4] = "bad.jsonl";
  const BinaryRun refused = RunKestrum(dir, resume);
  EXPECT_EQ(refused.status, 64);
  EXPECT_NE(refused.err.find("bad.jsonl line 2 is no record of a batch"), std::string::npos)
      << refused.err;
  EXPECT_EQ(dir.Read("bad.jsonl"), bad);
}

}  // namespace
}  // namespace kestrum::test
