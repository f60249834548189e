// The collection run's own work, with a stand-in child whose behaviour the
// item's name picks: records merged and tagged, one item record each, the
// status, the run folders removed, and a signal that ends it all.
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fat_test_support.h"
#include "tests/support/required_tools.h"
#include "tests/support/shell.h"
#include "tests/support/test_machine.h"

namespace {

// `command` run by sh in a child of the test; its pid, or -1.
pid_t StartShell(const std::string& command) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

using kestrum::test::ShellQuote;
using kestrum::test::TempDir;
using nlohmann::json;

// The stand-in: finds the drive path in its arguments and acts on its name.
constexpr const char* kFakeChild = R"SH(#!/bin/sh
for a; do case "$a" in --drive=?=*|--hdd=0=*) p="${a#--*=?=}"; p="${p%,ro}";; esac; done
[ -n "$PIDS" ] && echo $$ >> "$PIDS"
case "$(basename "$p")" in
  clean*) echo '{"schema":1,"type":"run","files_processed":3,"infections":0,"exit_code":0,"status":0}';;
  sick*)
    printf '%s\n' '{"schema":1,"type":"finding","drive":"C","dos_path":"C:\\X.COM","outcome":"reported"}'
    printf '%s\n' '{"schema":1,"type":"finding","drive":"C","dos_path":"C:\\Y.COM","outcome":"reported"}'
    echo '{"schema":1,"type":"run","files_processed":9,"infections":2,"exit_code":0,"status":1}'
    exit 1;;
  refuse*)
    echo 'kestrum: screen: Invalid target drive, or drive not ready.' >&2
    echo '{"schema":1,"type":"run","files_processed":0,"infections":0,"status":2,"messages":[{"row":12,"text":"Invalid target drive, or drive not ready."}]}'
    exit 2;;
  damaged*)
    printf '%s\n' '{"schema":1,"type":"run","files_processed":2,"infections":0,"exit_code":0,"status":0,"host_errors":[{"path":"/h/x","error":"gone"},{"image":"/d.img","image_path":"C:\\BAD","error":"cluster chain cannot be followed"}]}';;
  crash*) kill -SEGV $$;;
  garbage*) echo 'not a record';;
  hang*) exec sleep 600;;
  late*)
    # A run that comes to its own clean end just as the batch is stopped.
    trap 'echo "{\"schema\":1,\"type\":\"run\",\"files_processed\":4,\"infections\":0,\"exit_code\":0,\"status\":0}"; exit 0' TERM
    while :; do sleep 0.05; done;;
  slow*)
    # As kestrum does on SIGTERM: the record of what it did, then the end by the signal.
    trap 'echo "{\"schema\":1,\"type\":\"run\",\"files_processed\":7,\"infections\":0,\"status\":143,\"signal\":\"SIGTERM\"}"; trap - TERM; kill -TERM $$' TERM
    while :; do sleep 0.05; done;;
esac
)SH";

struct Batch {
  int status = -1;
  std::string out, err;
};

class BatchPool : public ::testing::Test {
 protected:
  void SetUp() override {
    child_ = dir_.Write("fake-child", kFakeChild).string();
    ::chmod(child_.c_str(), 0755);
    dir_.Mkdir("tmp");
  }

  std::string Item(const std::string& name) const { return dir_.Mkdir("items/" + name).string(); }

  std::string Command(const std::vector<std::string>& args) const {
    std::string command = "TMPDIR=" + ShellQuote((dir_.path() / "tmp").string()) + " " +
                          ShellQuote(KESTRUM_BINARY) + " batch --child " + ShellQuote(child_);
    for (const std::string& a : args) command += " " + ShellQuote(a);
    return command;
  }

  Batch RunBatch(const std::vector<std::string>& args) const {
    const std::string command = Command(args) + " </dev/null >" +
                                ShellQuote((dir_.path() / "out").string()) + " 2>" +
                                ShellQuote((dir_.path() / "err").string());
    const int raw = std::system(command.c_str());
    Batch b;
    b.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    b.out = dir_.Read("out");
    b.err = dir_.Read("err");
    return b;
  }

  // Runs the batch on a terminal `columns` wide and returns what it showed.
  std::string OnTerminal(const std::vector<std::string>& args, unsigned short columns) const {
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = columns;
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, &size);
    if (pid < 0) {
      ADD_FAILURE() << "no terminal";
      return {};
    }
    if (pid == 0) {
      ::execl("/bin/sh", "sh", "-c", Command(args).c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    std::string shown;
    char buffer[4096];
    for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
    ::close(terminal);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    return shown;
  }

  // Nothing of the run's own folders is left.
  void ExpectNoRunFolders() const { EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "tmp")); }

  TempDir dir_;
  std::string child_;
};

std::vector<json> Lines(const std::string& text) {
  std::vector<json> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    out.push_back(json::parse(line));  // throws on a line that is no JSON
  }
  return out;
}

TEST_F(BatchPool, RecordsOfEveryItemAreTaggedAndEachItemIsJudged) {
  const std::map<std::string, std::string> expected = {
      {"clean1", "clean"}, {"clean2", "clean"},   {"sick", "infected"},   {"refuse", "refused"},
      {"crash", "failed"}, {"garbage", "failed"}, {"missing", "refused"}, {"damaged", "incomplete"},
  };
  std::vector<std::string> args = {"--jobs", "3"};
  for (const auto& [name, result] : expected) {
    args.push_back(name == "missing" ? (dir_.path() / "items/missing").string() : Item(name));
  }
  const Batch b = RunBatch(args);
  EXPECT_EQ(b.status, 1) << b.err;

  std::map<std::string, json> items;
  size_t findings = 0;
  for (const json& record : Lines(b.out)) {
    ASSERT_EQ(record["schema"], 1) << record;
    const std::string item = record["item"];
    const std::string name = std::filesystem::path(item).filename().string();
    if (record["type"] == "item") {
      EXPECT_EQ(items.count(name), 0u) << "two item records for " << name;
      items[name] = record;
    } else {
      // Every record of an item comes before its item record.
      EXPECT_EQ(items.count(name), 0u) << record;
      if (record["type"] == "finding") {
        ++findings;
        EXPECT_EQ(name, "sick");
      }
    }
  }
  EXPECT_EQ(findings, 2u);
  ASSERT_EQ(items.size(), expected.size()) << b.out;
  for (const auto& [name, result] : expected) {
    EXPECT_EQ(items[name]["result"], result) << items[name];
  }
  EXPECT_EQ(items["sick"]["infections"], 2);
  EXPECT_EQ(items["refuse"]["why"], "Invalid target drive, or drive not ready.");
  EXPECT_NE(items["crash"]["why"].get<std::string>().find("SIGSEGV"), std::string::npos);
  EXPECT_NE(items["missing"]["why"].get<std::string>().find("no such file"), std::string::npos);
  EXPECT_EQ(items["damaged"]["why"],
            "part of the image could not be read: C:\\BAD: cluster chain cannot be followed");
  EXPECT_EQ(items["damaged"]["status"], 2);

  for (const std::string& row : std::vector<std::string>{
           "items           8", "clean           2", "infected        1  2 infections",
           "incomplete      1", "refused         2", "failed          2",
           "incomplete:\n  " + Item("damaged") + ": part of the image could not be read"}) {
    EXPECT_NE(b.err.find(row), std::string::npos) << row << "\n" << b.err;
  }
  ExpectNoRunFolders();
}

TEST_F(BatchPool, StatusTellsCleanFromNotScanned) {
  const std::string clean = Item("clean");
  EXPECT_EQ(RunBatch({clean, Item("clean-too")}).status, 0);
  EXPECT_EQ(RunBatch({clean, Item("refused")}).status, 2);
  EXPECT_EQ(RunBatch({clean, (dir_.path() / "fake-child").string()}).status, 2);
  // A scan that could not read all of an image is no clean bill.
  EXPECT_EQ(RunBatch({clean, Item("damaged")}).status, 2);
  EXPECT_EQ(RunBatch({Item("damaged"), Item("sick")}).status, 1);
  // The findings go to a file of their own; standard output stays empty.
  const std::string file = (dir_.path() / "findings.jsonl").string();
  const Batch b = RunBatch({"--findings", file, Item("sick")});
  EXPECT_EQ(b.status, 1);
  EXPECT_EQ(b.out, "");
  EXPECT_EQ(Lines(dir_.Read("findings.jsonl")).size(), 4u);
  EXPECT_EQ(RunBatch({}).status, 64);
  ExpectNoRunFolders();
}

TEST_F(BatchPool, JobsMustBeAWholeNumberInRange) {
  const std::string clean = Item("clean");
  for (const char* jobs : {"", "0", "x", "2x", "+3", "1025", "18446744073709551617"}) {
    const Batch b = RunBatch({"--jobs", jobs, clean});
    EXPECT_EQ(b.status, 64) << jobs;
    EXPECT_EQ(b.err, "kestrum batch: --jobs takes a whole number from 1 to 1024, not \"" +
                         std::string(jobs) + "\" (see kestrum batch --help)\n")
        << jobs;
    EXPECT_EQ(b.out, "") << jobs;
  }
  EXPECT_EQ(RunBatch({"--jobs", "1024", clean}).status, 0);
  ExpectNoRunFolders();
}

// The findings file may not be an item, or lie inside a folder item: it is
// refused before anything is opened for writing, so every item keeps its
// bytes and nothing new appears inside a folder item.
TEST_F(BatchPool, FindingsThatWouldHitAnItemAreRefused) {
  const std::string image = kestrum::test::FormattedFatVolume(2880);
  dir_.Write("c/one.img", image);
  dir_.Write("c/imgs/sub/clean.img", image);
  const std::string folder = Item("clean");
  ASSERT_EQ(::link((dir_.path() / "c/one.img").c_str(), (dir_.path() / "c/link.img").c_str()), 0);
  ASSERT_EQ(::symlink("one.img", (dir_.path() / "c/sym.img").c_str()), 0);
  const std::string c = (dir_.path() / "c").string();
  struct Case {
    std::vector<std::string> args;
    std::string named;  // the item the message names
  };
  const std::vector<Case> cases = {
      {{"--findings", c + "/one.img", c + "/one.img"}, c + "/one.img"},
      {{"--findings", c + "/link.img", folder, c + "/one.img"}, c + "/one.img"},
      {{"--findings", c + "/sym.img", c + "/one.img"}, c + "/one.img"},
      {{"--images", "--findings", c + "/imgs/sub/clean.img", c + "/imgs"},
       c + "/imgs/sub/clean.img"},
      {{"--findings", folder + "/new.jsonl", folder}, folder},
      {{"--findings", c + "/imgs/../../items/clean/sub/new.jsonl", folder}, folder},
  };
  for (const Case& t : cases) {
    const Batch b = RunBatch(t.args);
    EXPECT_EQ(b.status, 64) << t.args[1] << "\n" << b.err;
    const std::string output = t.args[t.args[0] == "--images" ? 2 : 1];
    EXPECT_EQ(b.err.rfind("kestrum batch: --findings " + output + " is ", 0), 0u) << b.err;
    EXPECT_NE(b.err.find(" item " + t.named + ": "), std::string::npos) << b.err;
    EXPECT_EQ(b.out, "");
  }
  // Standard output and standard error appended to an item are refused too,
  // the latter without a line, which would land in the item.
  const std::string one = ShellQuote(c + "/one.img");
  EXPECT_EQ(kestrum::test::ShellStatus(Command({c + "/one.img"}) + " >>" + one + " 2>/dev/null"),
            64);
  EXPECT_EQ(kestrum::test::ShellStatus(
                Command({"--findings", (dir_.path() / "f").string(), c + "/imgs"}) +
                " --images 2>>" + ShellQuote(c + "/imgs/sub/clean.img")),
            64);
  EXPECT_EQ(dir_.Read("c/one.img"), image);
  EXPECT_EQ(dir_.Read("c/imgs/sub/clean.img"), image);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  // Beside the images of an --images folder is a fine place for them.
  EXPECT_EQ(RunBatch({"--images", "--findings", c + "/imgs/f.jsonl", c + "/imgs"}).status, 0);
  EXPECT_EQ(dir_.Read("c/imgs/sub/clean.img"), image);
  ExpectNoRunFolders();
}

// On a terminal the progress is one bar that redraws itself; elsewhere
// one plain line per item.
TEST_F(BatchPool, ATerminalGetsTheBarAndAFileThePlainLines) {
  const std::vector<std::string> args = {
      "--jobs",       "1",          "--findings",  (dir_.path() / "findings").string(),
      Item("clean1"), Item("sick"), Item("clean2")};
  const std::string shown = OnTerminal(args, 120);
  EXPECT_NE(shown.find("\r[##############################] 3/3 items, 2 infections, "),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("items/s, 0:00 left"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("kestrum batch: 1/3"), std::string::npos) << shown;
  EXPECT_NE(shown.find("infected        1  2 infections"), std::string::npos) << shown;

  const Batch plain = RunBatch(args);
  EXPECT_EQ(plain.err.find('\r'), std::string::npos) << plain.err;
  EXPECT_NE(plain.err.find("kestrum batch: 2/3 infected "), std::string::npos) << plain.err;
  EXPECT_NE(plain.err.find("sick (2 infections)\n"), std::string::npos) << plain.err;
}

// Each redraw fits the window, one column to spare, so that it never wraps
// and stacks up; the bar is what gets shorter.
TEST_F(BatchPool, TheBarFitsANarrowTerminal) {
  const std::vector<std::string> args = {"--jobs",       "1",
                                         "--findings",   (dir_.path() / "findings").string(),
                                         Item("clean1"), Item("sick")};
  for (const unsigned short columns : std::vector<unsigned short>{80, 50, 30}) {
    const std::string shown = OnTerminal(args, columns);
    size_t bars = 0;
    for (size_t at = shown.find('\r'); at != std::string::npos; at = shown.find('\r', at + 1)) {
      const size_t end = shown.find("\x1b[K", at);
      if (end == std::string::npos) continue;
      ++bars;
      EXPECT_LT(end - at - 1, columns) << columns << ": " << shown.substr(at + 1, end - at - 1);
    }
    EXPECT_GT(bars, 0u) << shown;
    if (columns == 80) {
      EXPECT_NE(shown.find("\r[#"), std::string::npos) << shown;
    }
  }
}

// Findings that cannot be written end the batch with 74, its children
// ended and their folders removed; a closed standard output is no place for
// them either.
TEST_F(BatchPool, FindingsThatCannotBeWrittenEndTheBatch) {
  const std::string command = Command({"--jobs", "1", Item("sick"), Item("hang")});
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::execl("/bin/sh", "sh", "-c", (command + " 2>/dev/null").c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 74);

  EXPECT_EQ(kestrum::test::ShellStatus(Command({Item("clean")}) + " >&- 2>/dev/null"), 74);
  // Nowhere to make the runs' folders.
  std::string nowhere = Command({Item("clean")});
  nowhere.replace(0, nowhere.find(' '), "TMPDIR=/nonexistent");
  EXPECT_EQ(kestrum::test::ShellStatus(nowhere + " >/dev/null 2>&1"), 74);
  ExpectNoRunFolders();
}

// A findings file that a full disk (here a file size limit) cuts off in the
// middle of a line ends with its last whole line.
TEST_F(BatchPool, ARecordThatAFullDiskCutsShortIsTakenBack) {
  std::vector<std::string> args = {"--jobs", "2", "--findings", (dir_.path() / "f.jsonl").string()};
  for (int i = 0; i < 30; ++i) args.push_back(Item("clean" + std::to_string(i)));
  const int status = kestrum::test::ShellStatus("trap '' XFSZ && ulimit -f 6 && " + Command(args) +
                                                " </dev/null 2>/dev/null");
  EXPECT_EQ(status, 74);
  const std::string text = dir_.Read("f.jsonl");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_GT(Lines(text).size(), 3u);  // every line one whole object
  ExpectNoRunFolders();
}

// A process that is gone, or a zombie that nobody has reaped yet.
bool Gone(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return true;
  const size_t close = line.rfind(')');
  return close != std::string::npos && line.compare(close + 2, 1, "Z") == 0;
}

// The start time field of a process's stat line, as the batch marks its folder.
std::string StartTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  std::istringstream rest(line.substr(line.rfind(')') + 1));
  std::string field;
  for (int i = 3; i <= 22 && rest >> field; ++i) {
  }
  return field;
}

// Killed outright, the batch cannot clean up: its children end with it (the
// parent-death signal), and the next batch removes its temporary folder, but
// no folder of a batch still running nor one that is not a batch's.
TEST_F(BatchPool, AKilledBatchsChildrenEndAndItsFolderGoesWithTheNextBatch) {
  const std::string pids = (dir_.path() / "pids").string();
  const std::string command = "exec env PIDS=" + ShellQuote(pids) + " " +
                              Command({"--jobs", "2", Item("hang1"), Item("hang2")}) +
                              " </dev/null >/dev/null 2>/dev/null";
  auto started = [&] {
    std::istringstream in(dir_.Exists("pids") ? dir_.Read("pids") : "");
    std::vector<pid_t> out;
    for (pid_t p; in >> p;) out.push_back(p);
    return out;
  };
  const pid_t batch = StartShell(command);
  ASSERT_GE(batch, 0);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (started().size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(started().size(), 2u);
  ::kill(batch, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(batch, &status, 0), batch);
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (pid_t child : started()) {
    while (!Gone(child) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(Gone(child)) << child;
  }
  size_t left = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "tmp")) {
    left += entry.path().filename().string().rfind("kestrum-batch.", 0) == 0;
  }
  EXPECT_EQ(left, 1u);

  // Beside it: a batch's folder whose owner still runs, and a look-alike.
  const std::string live = dir_.Mkdir("tmp/kestrum-batch.live").string();
  dir_.Write("tmp/kestrum-batch.live/owner",
             "kestrum-batch " + std::to_string(::getpid()) + " " + StartTime(::getpid()) + "\n");
  dir_.Mkdir("tmp/kestrum-batch.other");
  const Batch b = RunBatch({Item("clean")});
  EXPECT_EQ(b.status, 0) << b.err;
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "tmp")) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"kestrum-batch.live", "kestrum-batch.other"}));
  std::filesystem::remove_all(live);
  std::filesystem::remove_all(dir_.path() / "tmp/kestrum-batch.other");
}

// The items the stop cut short are recorded as interrupted, with what
// their runs counted, and the summary says so.
TEST_F(BatchPool, AStopSignalEndsTheChildrenAndRemovesTheirFolders) {
  const std::string pids = (dir_.path() / "pids").string();
  std::vector<std::string> args = {"--jobs", "2"};
  for (const char* name : {"hang1", "slow2", "hang3"}) args.push_back(Item(name));
  const std::string command = "exec env PIDS=" + ShellQuote(pids) + " " + Command(args) +
                              " </dev/null >" + ShellQuote((dir_.path() / "out").string()) + " 2>" +
                              ShellQuote((dir_.path() / "err").string());
  auto started = [&] {
    std::istringstream in(dir_.Exists("pids") ? dir_.Read("pids") : "");
    std::vector<pid_t> out;
    for (pid_t p; in >> p;) out.push_back(p);
    return out;
  };
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    std::filesystem::remove(pids);
    const pid_t batch = StartShell(command);
    ASSERT_GE(batch, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (started().size() < 2 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(started().size(), 2u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the trap is set
    ::kill(batch, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(batch, &status, 0), batch);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    // Both children are gone and the third item was never started.
    for (pid_t child : started()) EXPECT_NE(::kill(child, 0), 0) << child;
    EXPECT_EQ(started().size(), 2u);
    const std::string err = dir_.Read("err");
    EXPECT_NE(err.find("stopped by"), std::string::npos) << err;
    EXPECT_NE(err.find("interrupted"), std::string::npos) << err;
    EXPECT_NE(err.find("slow2: stopped after 7 files"), std::string::npos) << err;
    std::map<std::string, json> items;
    for (const json& record : Lines(dir_.Read("out"))) {
      if (record["type"] == "item") {
        items[std::filesystem::path(record["item"].get<std::string>()).filename()] = record;
      }
    }
    ASSERT_EQ(items.size(), 2u) << dir_.Read("out");
    EXPECT_EQ(items["hang1"]["result"], "interrupted") << items["hang1"];
    EXPECT_EQ(items["slow2"]["result"], "interrupted") << items["slow2"];
    EXPECT_EQ(items["slow2"]["files_processed"], 7) << items["slow2"];
    ExpectNoRunFolders();
  }
}

// A disk is one run for each of its partitions: a stop that comes while
// its first run ends as usual leaves the others unscanned, so the item is
// interrupted, never clean.
TEST_F(BatchPool, AStopBetweenTheRunsOfADiskLeavesItInterrupted) {
  KESTRUM_REQUIRE_TOOLS("sfdisk", "truncate", "mkfs.fat");
  const std::string disk = (dir_.path() / "late.img").string();
  ASSERT_EQ(
      kestrum::test::Shell("truncate -s 12M " + ShellQuote(disk) +
                           " && printf 'start=2048, size=8192, type=6\\nstart=10240, "
                           "size=8192, type=6\\n' | sfdisk -q " +
                           ShellQuote(disk) + " && mkfs.fat --offset=2048 " + ShellQuote(disk) +
                           " 4096 >/dev/null 2>&1 && mkfs.fat "
                           "--offset=10240 " +
                           ShellQuote(disk) + " 4096 >/dev/null 2>&1"),
      0);
  const std::string pids = (dir_.path() / "pids").string();
  const std::string command = "exec env PIDS=" + ShellQuote(pids) + " " +
                              Command({"--jobs", "1", disk}) + " </dev/null >" +
                              ShellQuote((dir_.path() / "out").string()) + " 2>" +
                              ShellQuote((dir_.path() / "err").string());
  const pid_t batch = StartShell(command);
  ASSERT_GE(batch, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!dir_.Exists("pids") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the trap is set
  ::kill(batch, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(batch, &status, 0), batch);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  std::vector<json> items;
  for (const json& record : Lines(dir_.Read("out"))) {
    if (record["type"] == "item") items.push_back(record);
  }
  ASSERT_EQ(items.size(), 1u) << dir_.Read("out");
  EXPECT_EQ(items[0]["result"], "interrupted") << items[0];
  EXPECT_EQ(items[0]["status"], 128 + SIGTERM) << items[0];
  EXPECT_EQ(items[0]["files_processed"], 4) << items[0];
  EXPECT_NE(dir_.Read("err").find("interrupted"), std::string::npos) << dir_.Read("err");
  std::istringstream started(dir_.Read("pids"));
  EXPECT_EQ(std::distance(std::istream_iterator<std::string>(started),
                          std::istream_iterator<std::string>()),
            1)
      << "the second partition's run was never started";
  ExpectNoRunFolders();
}

}  // namespace
