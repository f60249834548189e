// The built kestrum binary, run as a user runs it: statuses, the one line on
// standard error, console lines on standard output, and the demo drive.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/demo_drive.h"
#include "machine/core/little_endian.h"
#include "tests/support/kestrum_binary.h"
#include "tests/support/shell.h"
#include "tests/support/spine_support.h"
#include "tests/support/test_machine.h"

namespace {

using kestrum::test::ReadHostFile;
using kestrum::test::TempDir;

using Outcome = kestrum::test::BinaryRun;

// Runs the binary in `dir` with TMPDIR there too, so that nothing it makes
// lands anywhere else.
Outcome RunKestrumBinary(const TempDir& dir, const std::vector<std::string>& args) {
  return kestrum::test::RunKestrum(dir, args);
}

struct HostErrorCase {
  std::vector<std::string> args;
  int status;
};

TEST(LauncherBinary, HelpVersionAndHostErrors) {
  TempDir dir;
  const Outcome help = RunKestrumBinary(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--drive X=PATH[,FLAG]..."), std::string::npos);
  EXPECT_EQ(RunKestrumBinary(dir, {"--version"}).out, std::string("kestrum ") + "0.1.0\n");

  const HostErrorCase cases[] = {
      {{"--nosuch"}, 64},
      {{"--drive", "C=" + (dir.path() / "missing").string()}, 66},
      {{"--drive=!=/"}, 64},
      {{"--set", "vsafe=int99"}, 64},
      {{"--headless", "--hdd", "0=" + dir.Write("bad.img", "not a disk").string()}, 65},
      // The program ends 0, but the screen file it was asked for is lost.
      {{"--headless", "--screen", (dir.path() / "missing/screen.txt").string(), "/COMP"}, 74},
      // The findings record: a file that cannot be made, or written.
      {{"--headless", "--findings", (dir.path() / "missing/f.jsonl").string(), "/COMP"}, 74},
      {{"--headless", "--findings", "/dev/full", "/COMP"}, 74},
      // Standard output is the terminal's screen outside headless mode.
      {{"--findings", "-", "/COMP"}, 64},
      {{"--status", "always", "/COMP"}, 64},
      {{"--answer", "no equals sign", "/COMP"}, 64},
      {{"--remove-all", "/COMP"}, 64},
  };
  for (const HostErrorCase& c : cases) {
    const Outcome o = RunKestrumBinary(dir, c.args);
    EXPECT_EQ(o.status, c.status) << ::testing::PrintToString(c.args) << o.err;
    EXPECT_EQ(o.err.rfind("kestrum: ", 0), 0u) << o.err;
    EXPECT_EQ(kestrum::test::CountOf(o.err, "\n"), 1u) << o.err;
  }
}

TEST(LauncherBinary, HeadlessRunsGiveTheProgramsCode) {
  TempDir dir;
  TempDir cDrive;
  cDrive.Write("DIR/ONE.COM", std::string(200, '\x90'));
  cDrive.Write("DIR/SICK.COM", kestrum::test::SignatureFile());
  const std::vector<std::string> base = {"--headless", "--set", "clock=1995-06-05T12:00:00",
                                         "--drive", "C=" + cDrive.str()};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = base;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  EXPECT_EQ(RunKestrumBinary(dir, with({"/COMP"})).status, 0);
  EXPECT_EQ(RunKestrumBinary(dir, with({"--", "Q:"})).status, 0);

  // The infection is found; the report question is answered N.
  const Outcome scan = RunKestrumBinary(dir, with({"--keys", "n", "C:\\DIR"}));
  EXPECT_EQ(scan.status, 0) << scan.err;
  EXPECT_NE(scan.out.find("Big Morlap"), std::string::npos) << scan.out;
  // Headless, the question is told on standard error, and nothing else is.
  EXPECT_EQ(scan.err, "kestrum: screen: Show the report now [Y/N]?\n");

  // The same question with no script left: the line names what is asked.
  const Outcome ranOut = RunKestrumBinary(dir, with({"C:\\DIR"}));
  EXPECT_EQ(ranOut.status, 74);
  EXPECT_EQ(ranOut.err.rfind("kestrum: ", 0), 0u) << ranOut.err;

  EXPECT_EQ(RunKestrumBinary(dir, with({"--keys", "~Esc", "C:\\DIR"})).status, 1);
  // Nothing of the user's was renamed without /R.
  EXPECT_TRUE(cDrive.Exists("DIR/SICK.COM"));
}

TEST(LauncherBinary, DemoScansItsOwnFolderAndRemovesIt) {
  TempDir dir;
  const Outcome demo =
      RunKestrumBinary(dir, {"--demo", "--headless", "--set", "clock=1995-06-05T12:00:00", "--keys",
                             "n", "--screen", "screen.txt"});
  EXPECT_EQ(demo.status, 0) << demo.err;
  size_t expected = 0;
  for (const auto& file : kestrum::app::DemoFiles()) expected += file.matchesSignature ? 1 : 0;
  EXPECT_EQ(kestrum::test::CountOf(demo.out, "Big Morlap"), expected) << demo.out;
  // The root holds enough files for the progress bar: row 8 ends the scan with
  // all 38 cells filled and row 9 at 100%.
  const std::string screen = ReadHostFile(dir.path() / "screen.txt");
  const std::string fill = "\xE2\x96\x88";  // the full block DBh
  std::string fullBar;
  for (int i = 0; i < 38; ++i) fullBar += fill;
  EXPECT_NE(screen.find(std::string(20, ' ') + fullBar + std::string(22, ' ') + "\n"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("100%"), std::string::npos) << screen;
  std::filesystem::remove(dir.path() / "screen.txt");
  // Only the files the test itself made are left in the temporary folder.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().rfind("kestrum-demo-", 0), std::string::npos)
        << entry.path();
  }
}

TEST(DemoDrive, LookAlikesMatchTheSignatureAndTheOthersDoNot) {
  for (const auto& file : kestrum::app::DemoFiles()) {
    SCOPED_TRACE(file.path);
    const std::string& b = file.bytes;
    bool match = false;
    if (b.size() >= 3 && static_cast<uint8_t>(b[0]) == 0xE9) {
      const uint32_t d = machine::Le16(b, 1);
      const int64_t tail = static_cast<int64_t>(b.size()) - d;
      match = tail > 2250 && tail < 2500 && d + 11 <= b.size() &&
              b.substr(d + 7, 4) == "\x90\x51\xBE\x01";
    }
    EXPECT_EQ(match, file.matchesSignature);
  }
  kestrum::app::DemoDrive demo;
  const auto root = demo.root();
  EXPECT_TRUE(std::filesystem::exists(demo.driveDir() / "UTILS/OLD/BACKUP.COM"));
  machine::MachineConfig config;
  demo.Attach(config);
  ASSERT_EQ(config.drives.size(), 1u);
  EXPECT_EQ(config.drives[0].letter, 'C');
  EXPECT_EQ(config.programArgs, std::vector<std::string>{"C:\\"});
  EXPECT_EQ(config.programDir, demo.programDir().string());
  {
    kestrum::app::DemoDrive other;
    EXPECT_NE(other.root(), root);
  }
  EXPECT_TRUE(std::filesystem::exists(root));
}

}  // namespace
