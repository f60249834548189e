// A run that SIGTERM, SIGINT or SIGHUP stops still writes what it owes: the
// screen files and the run record (with the signal and what was counted),
// and the process then ends by that signal.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "tests/support/test_machine.h"

namespace {

using kestrum::test::TempDir;

TEST(StopSignal, TheRunWritesItsScreenFilesAndRecordThenEndsBySignal) {
  for (const auto& [name, number] :
       {std::pair{"TERM", SIGTERM}, std::pair{"INT", SIGINT}, std::pair{"HUP", SIGHUP}}) {
    SCOPED_TRACE(name);
    TempDir dir;
    // A drive that is not there: the program waits 1.5 s on the host clock
    // in "Specified drive not available.", and the signal comes meanwhile.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (::chdir(dir.str().c_str()) != 0) ::_exit(127);
      ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
      ::freopen("/dev/null", "w", stdout);
      ::freopen("err", "w", stderr);
      ::execl(KESTRUM_BINARY, "kestrum", "--headless", "--set", "clock=host", "--findings",
              "f.jsonl", "--screen", "s.txt", "--screen-attrs", "s.attrs", "--screenshot", "s.png",
              "Q:", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (dir.Read("err").find("Specified drive") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, number);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << status;
    EXPECT_NE(dir.Read("s.txt").find("Specified drive not available."), std::string::npos);
    EXPECT_TRUE(dir.Exists("s.attrs"));
    EXPECT_TRUE(dir.Exists("s.png"));
    const std::string records = dir.Read("f.jsonl");
    const std::string last = records.substr(records.rfind('\n', records.size() - 2) + 1);
    const nlohmann::json run = nlohmann::json::parse(last);
    EXPECT_EQ(run["type"], "run");
    EXPECT_EQ(run["signal"], std::string("SIG") + name);
    EXPECT_EQ(run["status"], 128 + number);
    EXPECT_EQ(run["files_processed"], 0);
    EXPECT_FALSE(run.contains("exit_code"));
    EXPECT_NE(dir.Read("err").find("kestrum: stopped by SIG"), std::string::npos);
  }
}

}  // namespace
