// The demo drive's folder goes with the run also when a signal ends it, and
// the process still ends by that signal; a signal the run was started to
// ignore stays ignored.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/shell.h"
#include "tests/support/spine_support.h"
#include "tests/support/test_machine.h"

namespace {

using kestrum::test::ShellQuote;
using kestrum::test::TempDir;

bool DemoFolderLeft(const TempDir& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename().string().rfind("kestrum-demo-", 0) == 0) return true;
  }
  return false;
}

// Starts a headless demo on a drive that is not there, so that the program
// waits 1.5 s (on the host clock, which it is given) in "Specified drive not available."; once its
// program drive is set up, sends `signal` and returns the shell's view of the
// status. `prefix` goes in front of the command (such as "trap '' HUP;").
int DemoKilledBy(const TempDir& dir, const char* signal, const std::string& prefix = "") {
  const std::string d = ShellQuote(dir.str());
  const std::string script =
      "cd " + d + " && " + prefix + " TMPDIR=" + d + " " + ShellQuote(KESTRUM_BINARY) +
      " --demo --headless --set clock=host Q: >/dev/null 2>&1 & pid=$!; i=0; "
      "while [ $i -lt 250 ] && ! ls " +
      d +
      "/kestrum-demo-*/program/KESTRUM.EXE >/dev/null 2>&1; do sleep 0.02; i=$((i+1)); done; "
      "kill -" +
      signal + " $pid; wait $pid; echo $? > " + d + "/status";
  if (kestrum::test::ShellStatus(script) != 0) return -1;
  return std::atoi(kestrum::test::ReadHostFile(dir.path() / "status").c_str());
}

TEST(DemoDrive, FolderIsRemovedWhenASignalEndsTheRun) {
  for (const auto& [name, number] : {std::pair{"TERM", SIGTERM}, std::pair{"HUP", SIGHUP}}) {
    SCOPED_TRACE(name);
    TempDir dir;
    EXPECT_EQ(DemoKilledBy(dir, name), 128 + number);
    std::filesystem::remove(dir.path() / "status");
    EXPECT_FALSE(DemoFolderLeft(dir));
  }
}

TEST(DemoDrive, IgnoredSignalStaysIgnored) {
  TempDir dir;
  // Started with SIGHUP ignored, as nohup starts it: the run goes on to its end.
  EXPECT_EQ(DemoKilledBy(dir, "HUP", "trap '' HUP;"), 0);
  std::filesystem::remove(dir.path() / "status");
  EXPECT_FALSE(DemoFolderLeft(dir));
}

}  // namespace
