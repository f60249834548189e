// The command line's help for common slips, run through the built binary as a
// user runs it: aliases, a host option after the target, a host path given as
// the target, and an image on a pipe or device.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cli.h"
#include "tests/support/kestrum_binary.h"
#include "tests/support/shell.h"
#include "tests/support/spine_support.h"
#include "tests/support/test_machine.h"

namespace {

using kestrum::test::ShellQuote;
using kestrum::test::TempDir;

// In `dir`, with HOME, TMPDIR and the program drive there too.
kestrum::test::BinaryRun RunIn(const TempDir& dir, const std::vector<std::string>& args) {
  return kestrum::test::RunKestrum(dir, args, "export HOME=" + ShellQuote(dir.str()));
}

struct SlipCase {
  std::vector<std::string> args;
  int status;
  std::string out;  // a part of standard output, or empty
  std::string err;  // the whole of standard error
};

TEST(FriendlyCommandLine, SlipsAreNamedWithWhatToTypeInstead) {
  TempDir dir;
  dir.Mkdir("games");
  dir.Mkdir("dos");
  dir.Write("disk.img", std::string(1474560 / 512, '\0'));
  dir.Write("tool.com", std::string(200, '\x90'));
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  const std::vector<std::string> quiet = {"--headless", "--set", "clock=1995-06-05T12:00:00"};
  auto with = [&quiet](std::vector<std::string> more) {
    std::vector<std::string> args = quiet;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const std::string version = std::string("kestrum ") + kestrum::app::kVersion + "\n";
  const std::string options = "; host options come first\n";
  const SlipCase cases[] = {
      {{"-V"}, 0, version, ""},
      {{"-h"}, 0, "--drive X=PATH[,FLAG]...", ""},
      {{"--headless", "-h"}, 0, "Usage: kestrum", ""},
      // A host option after the target goes to the program, with a warning;
      // after a lone -- it goes there on purpose, without one.
      {with({"C:\\", "--screen", "x.txt", "/COMP"}), 0, "",
       "kestrum: warning: --screen after the program's parameters went to the program" + options},
      {with({"/COMP", "-h", "--keys=n", "--nosuch"}), 0, "",
       "kestrum: warning: -h, --keys after the program's parameters went to the program" + options},
      {with({"--", "/COMP", "--screen"}), 0, "", ""},
      // A host path where the program wants a DOS target: the command that scans it.
      {with({"./games"}), 64, "",
       "kestrum: ./games is a host folder; the program sees only DOS drives. To scan it: "
       "kestrum --headless --set clock=1995-06-05T12:00:00 --drive C=./games 'C:\\'\n"},
      {{dir.str() + "/dos", "/R"},
       64,
       "",
       "kestrum: " + dir.str() +
           "/dos is a host folder; the program sees only DOS drives. To "
           "scan it: kestrum --drive C=" +
           dir.str() + "/dos 'C:\\'\n"},
      {{"~/games"},
       64,
       "",
       "kestrum: " + dir.str() +
           "/games is a host folder; the program sees only DOS drives. To "
           "scan it: kestrum --drive C=" +
           dir.str() + "/games 'C:\\'\n"},
      {{"./disk.img"},
       64,
       "",
       "kestrum: ./disk.img is a host file; the program sees only DOS drives. To scan it: "
       "kestrum --drive A=./disk.img,ro A:\n"},
      {{"./tool.com"},
       64,
       "",
       "kestrum: ./tool.com is a host file; the program sees only DOS drives. To scan it: "
       "kestrum --drive C=. 'C:\\TOOL.COM'\n"},
      {{"./games", "/R", "./disk.img"},
       64,
       "",
       "kestrum: ./games and ./disk.img are host paths; the program sees only DOS drives. To "
       "scan them: kestrum batch ./games ./disk.img\n"},
      // With a DOS target, a plain name, or only switches, nothing is refused.
      {with({"C:\\GAMES", "./games", "/COMP"}), 0, "", ""},
      {with({"games", "/COMP"}), 0, "", ""},
      {with({"./missing", "/COMP"}), 0, "", ""},
      // An image must be a file that can be read more than once.
      {{"--drive", "A=pipe", "A:"},
       65,
       "",
       "kestrum: drive A: pipe is a pipe, not a disk image file or a directory; save the image "
       "to a file and give that\n"},
      {{"--drive", "A=/dev/null", "A:"},
       65,
       "",
       "kestrum: drive A: /dev/null is a character device, not a disk image file or a "
       "directory; save the image to a file and give that\n"},
      {{"--hdd", "0=pipe"},
       65,
       "",
       "kestrum: hard disk image pipe is a pipe, not a disk image file or a directory; save the "
       "image to a file and give that\n"},
  };
  for (const SlipCase& c : cases) {
    const kestrum::test::BinaryRun run = RunIn(dir, c.args);
    const std::string label = ::testing::PrintToString(c.args);
    EXPECT_EQ(run.status, c.status) << label << run.err;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << label << run.out;
    EXPECT_EQ(run.err, c.err) << label;
  }
  EXPECT_FALSE(dir.Exists("x.txt"));
}

}  // namespace
