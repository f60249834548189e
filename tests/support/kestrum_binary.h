#pragma once
// Test support: the built kestrum binary run as a user runs it, in a folder of
// the test's own, with its temporary files and data folder kept there too.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_machine.h"

namespace kestrum::test {

struct BinaryRun {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out, err;
};

// Runs kestrum with `args` in `dir` (the host's current directory there),
// standard input /dev/null, TMPDIR and XDG_DATA_HOME inside `dir`. `shellSetup`
// runs in the same shell first (limits such as "ulimit -f 6").
BinaryRun RunKestrum(const TempDir& dir, const std::vector<std::string>& args,
                     const std::string& shellSetup = {});

// What a finished child left: `rawStatus` as wait() gives it, and the standard
// output and error it wrote to `out` and `err`, which are removed.
BinaryRun CollectRun(int rawStatus, const std::filesystem::path& out,
                     const std::filesystem::path& err);

}  // namespace kestrum::test
