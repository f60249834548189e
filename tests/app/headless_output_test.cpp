// Headless console lines into a pipe whose reader is gone: the scan is not
// cut short between a rename and its report line, and the loss is told.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/scan_test_support.h"
#include "tests/support/test_machine.h"

namespace {

using kestrum::test::TempDir;

// Runs the binary with standard output the writing end of a pipe that no one
// reads any more; standard error goes to `errPath`. Returns the wait status.
int RunIntoClosedPipe(const TempDir& dir, const std::vector<std::string>& args,
                      const std::string& errPath) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  ::close(fds[0]);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err, STDERR_FILENO);
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, STDIN_FILENO);
    if (::chdir(dir.str().c_str()) != 0) ::_exit(127);
    ::setenv("XDG_DATA_HOME", (dir.path() / "xdg").c_str(), 1);
    ::setenv("TMPDIR", dir.str().c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(KESTRUM_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(KESTRUM_BINARY, argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(HeadlessOutput, ClosedPipeNeitherEndsTheScanNorPassesForSuccess) {
  TempDir dir;
  TempDir cDrive;
  cDrive.Write("SICK.COM", kestrum::test::SignatureFile(1000, 2300));
  const std::string err = (dir.path() / "err.txt").string();
  const int status =
      RunIntoClosedPipe(dir,
                        {"--headless", "--set", "clock=1995-06-05T12:00:00", "--drive",
                         "C=" + cDrive.str(), "--keys", "Enter n", "C:\\", "/R"},
                        err);

  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 74);
  // The rename and its line in the report both happened.
  EXPECT_TRUE(cDrive.Exists("SICK.KRX"));
  EXPECT_NE(cDrive.Read("HALDOR.RPT").find("C:\\SICK.COM, is infected by Big Morlap, renamed"),
            std::string::npos)
      << cDrive.Read("HALDOR.RPT");
  const std::string message = dir.Read("err.txt");
  EXPECT_NE(message.find("kestrum: standard output could not be written"), std::string::npos)
      << message;
}

}  // namespace
