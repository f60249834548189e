/*
 * Runs the program through the shell with its output and error sent to two files in the test's
 * folder, then turns the wait status and those files into a BinaryRun. RunKestrum builds the
 * command line and leaves reading and removing the files to CollectRun.
 */
#include "tests/support/kestrum_binary.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/shell.h"
#include "tests/support/spine_support.h"

namespace kestrum::test {

BinaryRun RunKestrum(const TempDir& dir, const std::vector<std::string>& args,
                     const std::string& shellSetup) {
  const std::filesystem::path out = dir.path() / ".run-out";
  const std::filesystem::path err = dir.path() / ".run-err";
  // The parts are joined by &&, so a failing `shellSetup` keeps the program from starting and its
  // status is the one returned.
  std::string command = "cd " + ShellQuote(dir.str()) + " && " +
                        (shellSetup.empty() ? "" : shellSetup + " && ") +
                        "TMPDIR=" + ShellQuote(dir.str()) +
                        " XDG_DATA_HOME=" + ShellQuote((dir.path() / ".xdg").string()) + " " +
                        ShellQuote(KESTRUM_BINARY);
  for (const std::string& arg : args) command += " " + ShellQuote(arg);
  command += " </dev/null >" + ShellQuote(out.string()) + " 2>" + ShellQuote(err.string());
  return CollectRun(std::system(command.c_str()), out, err);
}

BinaryRun CollectRun(int rawStatus, const std::filesystem::path& out,
                     const std::filesystem::path& err) {
  BinaryRun run;
  // Death by signal 11 gives 139, the same number a shell reports for a child that died that way,
  // so both cases read alike.
  run.status = WIFEXITED(rawStatus) ? WEXITSTATUS(rawStatus) : 128 + WTERMSIG(rawStatus);
  run.out = ReadHostFile(out);
  run.err = ReadHostFile(err);
  std::error_code ec;
  std::filesystem::remove(out, ec);
  std::filesystem::remove(err, ec);
  return run;
}

}  // namespace kestrum::test
