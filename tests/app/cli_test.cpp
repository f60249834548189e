/*
 * Feeds argument lists, without the program's own name, to ParseCommandLine and checks either the
 * configuration that comes back or the status of the HostError it throws. The parser looks at the
 * disk while it reads drive, disk and settings options, so the tests first make real folders,
 * files and links in a temporary folder and build the arguments from their paths. Tables hold the
 * cases that differ only in their input, and a failure prints the arguments concerned. The help
 * text is tested apart from the parser, by searching it for each word it must hold.
 */
#include "app/cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "machine/core/host_error.h"
#include "tests/support/test_machine.h"

namespace {

using kestrum::app::CommandLine;
using kestrum::app::ParseCommandLine;
using Args = std::vector<std::string>;

struct SplitCase {
  Args args;
  Args program;  // the program's parameters 1..n
  bool headless;
  std::string keys;
};

// Host options are read up to the first argument that is not one. A "--" in that place ends them
// and is dropped, but just once: of "-- --" the program gets the second. A lone "-" is no host
// option and already belongs to the program.
TEST(CommandLine, HostOptionsComeFirstAndTheRestIsTheProgramsAsGiven) {
  const SplitCase cases[] = {
      {{}, {}, false, ""},
      {{"C:\\DOS"}, {"C:\\DOS"}, false, ""},
      {{"--headless", "C:\\DOS", "/R"}, {"C:\\DOS", "/R"}, true, ""},
      {{"--keys", "y n", "A:"}, {"A:"}, false, "y n"},
      {{"--keys=Esc", "--headless"}, {}, true, "Esc"},
      // Everything after the first program parameter is the program's, host
      // option or not.
      {{"C:", "--headless"}, {"C:", "--headless"}, false, ""},
      {{"--headless", "--", "--headless", "/comp"}, {"--headless", "/comp"}, true, ""},
      {{"--", "--"}, {"--"}, false, ""},
      {{"-", "C:\\"}, {"-", "C:\\"}, false, ""},
      {{"--headless", "-"}, {"-"}, true, ""},
      // A value that begins with a dash is still the option's value.
      {{"--keys", "--", "X:"}, {"X:"}, false, "--"},
      {{"--keys", "-", "/R"}, {"/R"}, false, "-"},
      // An empty value (an empty shell variable) is the value: the option
      // after it stays an option.
      {{"--keys", "", "--headless", "A:"}, {"A:"}, true, ""},
      {{"--keys=", "--headless"}, {}, true, ""},
      {{"C:\\my dir", "  "}, {"C:\\my dir", "  "}, false, ""},
      // The terminal's UTF-8 reaches DOS as code page 437 bytes; what has no
      // byte there is handed over as it is.
      {{"C:\\\u03b4", "\t\xff"}, {"C:\\\xeb", "\t\xff"}, false, ""},
  };
  for (const SplitCase& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.config.programArgs, c.program) << ::testing::PrintToString(c.args);
    EXPECT_EQ(line.config.headless, c.headless) << ::testing::PrintToString(c.args);
    EXPECT_EQ(line.config.keys, c.keys) << ::testing::PrintToString(c.args);
  }
}

// Options for the same diskette drive join one queue, so six --drive options give five drives, in
// the order in which each letter first appears.
TEST(CommandLine, DrivesFlagsAndDisketteQueues) {
  kestrum::test::TempDir dir;
  const std::string d = dir.Mkdir("d").string();
  const std::string img1 = dir.Write("one.img", "x").string();
  const std::string img2 = dir.Write("two.img", "y").string();
  const std::string comma = dir.Mkdir("a,b").string();
  const CommandLine line = ParseCommandLine({"--drive", "c=" + d, "--drive=E=" + d + ",ro,remote",
                                             "--drive", "F=" + d + ",subst", "--drive", "A=" + img1,
                                             "--drive=A=" + img2 + ",ro", "--drive", "G=" + comma});
  const auto& drives = line.config.drives;
  ASSERT_EQ(drives.size(), 5u);
  // The letter was given in lower case and is stored in upper case, which is also how the check
  // for a given drive C at the end comes to hold.
  EXPECT_EQ(drives[0].letter, 'C');
  EXPECT_EQ(drives[0].paths, Args{d});
  EXPECT_FALSE(drives[0].readOnly || drives[0].remote || drives[0].subst);
  EXPECT_TRUE(drives[1].readOnly && drives[1].remote && !drives[1].subst);
  EXPECT_TRUE(drives[2].subst && !drives[2].remote);
  EXPECT_EQ(drives[3].letter, 'A');
  // The images keep the order of their options, because that is the order of the queue.
  EXPECT_EQ(drives[3].paths, (Args{img1, img2}));
  // Only the second image carried ",ro", yet the flag holds for the whole drive.
  EXPECT_TRUE(drives[3].readOnly);
  // The folder's name is "a,b". As the whole text names something that exists, the part after the
  // comma is taken as part of the path and not as an unknown flag.
  EXPECT_EQ(drives[4].paths, Args{comma});
  EXPECT_TRUE(line.driveCGiven);
}

// One long command line mixes "--option value" with "--option=value", so that both forms are read
// side by side. The single "/R" at its end shows that no option took too many or too few
// arguments.
TEST(CommandLine, OtherOptionsAndSettingsOrder) {
  kestrum::test::TempDir dir;
  const std::string prog = dir.Mkdir("prog").string();
  const std::string hdd = dir.Write("disk.img", "z").string();
  const std::string ini = dir.Write("m.ini", "display = ega\nsite = one.example\n").string();
  const CommandLine line = ParseCommandLine(
      {"--set", "site=two.example", "--machine", ini, "--program-drive=x=" + prog, "--start",
       "d:\\WORK", "--env", "path=C:\\DOS;C:\\", "--env=COMSPEC=C:\\COMMAND.COM", "--hdd",
       "0=" + hdd, "--screen", "s.txt", "--screen-attrs=a.txt", "--screen-log", "l.txt", "/R"});
  const auto& c = line.config;
  // The file's display setting has no rival on the command line, so it must survive although the
  // site from the same file is overridden.
  EXPECT_EQ(c.settings.display, machine::DisplayType::kEga);
  // The --set option stands before --machine on the command line, so the order of the options does
  // not decide.
  EXPECT_EQ(c.settings.site, "two.example");  // --set wins over the file
  EXPECT_EQ(c.programDrive, 'X');
  EXPECT_EQ(c.programDir, prog);
  // Only the drive letter is raised to upper case here; the path was already so.
  EXPECT_EQ(c.startDir, "D:\\WORK");
  ASSERT_EQ(c.env.size(), 2u);
  // The variable's name is raised to upper case, while its value, with the semicolon and
  // backslashes, stays as typed.
  EXPECT_EQ(c.env[0], (std::pair<std::string, std::string>{"PATH", "C:\\DOS;C:\\"}));
  EXPECT_EQ(c.env[1].first, "COMSPEC");
  ASSERT_EQ(c.hdds.size(), 1u);
  EXPECT_EQ(c.hdds[0].index, 0);
  EXPECT_EQ(c.hdds[0].image, hdd);
  EXPECT_FALSE(c.hdds[0].readOnly);
  // ",ro" protects the disk, unless the whole text names a file.
  const machine::HddSpec ro = ParseCommandLine({"--hdd", "1=" + hdd + ",ro"}).config.hdds.at(0);
  EXPECT_TRUE(ro.readOnly);
  EXPECT_EQ(ro.image, hdd);
  // A file whose own name ends in ",ro" now lies beside disk.img, so the text could be read both
  // ways; the existing file wins and the disk stays writable.
  const std::string comma = dir.Write("disk.img,ro", "z").string();
  // The entry is copied out because the parsed command line is a temporary that is gone after this
  // statement.
  const machine::HddSpec named = ParseCommandLine({"--hdd", "0=" + comma}).config.hdds.at(0);
  EXPECT_FALSE(named.readOnly);
  EXPECT_EQ(named.image, comma);
  EXPECT_EQ(c.screenFile, "s.txt");
  EXPECT_EQ(c.screenAttrsFile, "a.txt");
  EXPECT_EQ(c.screenLogFile, "l.txt");
  EXPECT_EQ(c.programArgs, Args{"/R"});

  // A drive without a path means its root, so a backslash is added. The same letter without its
  // colon is an error, as the error cases show.
  EXPECT_EQ(ParseCommandLine({"--start", "E:"}).config.startDir, "E:\\");
  EXPECT_TRUE(ParseCommandLine({"--help", "C:"}).help);
  EXPECT_TRUE(ParseCommandLine({"--version"}).version);
  EXPECT_TRUE(ParseCommandLine({"--demo"}).demo);
}

struct ErrorCase {
  Args args;
  int status;
};

// Status 64 is for text that is malformed or contradicts itself, 66 for a drive, disk or program
// folder that is not there, and 65 for a folder given as a hard disk image. A missing --machine
// file gives 64, not 66. A second --drive for the same letter is refused here because it names a
// folder; only images can queue.
TEST(CommandLine, ErrorsAndTheirStatuses) {
  kestrum::test::TempDir dir;
  const std::string d = dir.Mkdir("d").string();
  const std::string file = dir.Write("f.img", "x").string();
  const std::string missing = (dir.path() / "missing").string();
  const ErrorCase cases[] = {
      {{"--bogus"}, 64},
      {{"--drive"}, 64},
      {{"--headless=yes"}, 64},
      {{"--drive", "CC=" + d}, 64},
      {{"--drive", "1=" + d}, 64},
      {{"--drive", "C" + d}, 64},
      {{"--drive", "C="}, 64},
      {{"--drive", "C=" + d + ",rw"}, 64},
      {{"--drive", "C=" + d + ",ro,"}, 64},
      {{"--drive", "C=" + d, "--drive", "C=" + d}, 64},
      {{"--drive", "C=" + missing}, 66},
      {{"--drive", "A=" + file, "--drive", "A=" + missing}, 66},
      {{"--hdd", "2=" + file}, 64},
      {{"--hdd", "0=" + missing}, 66},
      {{"--hdd", "0=" + d}, 65},
      {{"--hdd", "0=" + file, "--hdd", "0=" + file}, 64},
      {{"--program-drive", "P=" + missing}, 66},
      {{"--program-drive", "P=" + file}, 64},
      {{"--program-drive", "D=" + d, "--drive", "D=" + d}, 64},
      {{"--start", "C"}, 64},
      {{"--start", "\\DOS"}, 64},
      {{"--start", "C:DOS"}, 64},
      {{"--set", "display"}, 64},
      {{"--set", "=vga"}, 64},
      {{"--set", "display=tv"}, 64},
      {{"--set", "nosuchkey=1"}, 64},
      {{"--machine", missing}, 64},
      {{"--env", "=x"}, 64},
      {{"--env", "PATH"}, 64},
      {{"--demo", "--drive", "C=" + d}, 64},
  };
  for (const ErrorCase& c : cases) {
    try {
      ParseCommandLine(c.args);
      // This records a failure without throwing, so the loop goes on to the next case. An
      // exception of another type is not caught below and fails the test.
      ADD_FAILURE() << ::testing::PrintToString(c.args) << " was accepted";
    } catch (const machine::HostError& e) {
      EXPECT_EQ(e.status(), c.status) << ::testing::PrintToString(c.args) << ": " << e.what();
      // The message has to stay on one line, whatever the arguments were.
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
  }
}

struct SharedImageCase {
  Args args;
  std::string first, second;  // the two uses the refusal names; empty: accepted
};

// A disk with two writers would be damaged, so one writable use is enough to refuse the pair: C
// with ",ro" and D without it is an error, and both with ",ro" is accepted. The check covers later
// images of a queue too, as in the case where B shares the second image of A.
TEST(CommandLine, AnImageNamedForTwoDrivesOrDisksIsRefusedUnlessAllAreReadOnly) {
  kestrum::test::TempDir dir;
  const std::string h = dir.Write("h.img", "disk").string();
  const std::string x = dir.Write("x.img", "other").string();
  const std::string link = (dir.path() / "link.img").string();
  const std::string hard = (dir.path() / "hard.img").string();
  // The links make the same file reachable under other names. Following a symbolic link leads back
  // to the first path, but a hard link is an equal name of its own, so comparing paths cannot find
  // it and the files themselves must be compared.
  std::filesystem::create_symlink(h, link);
  std::filesystem::create_hard_link(h, hard);
  const std::string d = dir.Mkdir("d").string();
  const SharedImageCase cases[] = {
      {{"--hdd", "0=" + h, "--drive", "E=" + h}, "--hdd 0=" + h, "--drive E=" + h},
      {{"--hdd", "0=" + h, "--hdd", "1=" + link}, "--hdd 0=" + h, "--hdd 1=" + link},
      {{"--drive", "C=" + h, "--drive", "D=" + hard}, "--drive C=" + h, "--drive D=" + hard},
      {{"--drive", "A=" + x, "--drive", "B=" + x}, "--drive A=" + x, "--drive B=" + x},
      {{"--drive", "A=" + x, "--drive", "A=" + h, "--drive", "B=" + h},
       "--drive A=" + h,
       "--drive B=" + h},
      {{"--drive", "C=" + h + ",ro", "--drive", "D=" + h}, "--drive C=" + h, "--drive D=" + h},
      {{"--drive", "C=" + h + ",ro", "--drive", "D=" + link + ",ro"}, "", ""},
      // One drive's queue holds an image twice: only one is in at a time.
      {{"--drive", "A=" + x, "--drive", "A=" + x}, "", ""},
      {{"--hdd", "0=" + h, "--drive", "E=" + x}, "", ""},
      {{"--drive", "C=" + d, "--drive", "D=" + d}, "", ""},  // folders, not images
  };
  for (const SharedImageCase& c : cases) {
    const std::string what = ::testing::PrintToString(c.args);
    try {
      ParseCommandLine(c.args);
      // Reached only when nothing was thrown, which is right just for the cases that name no pair.
      EXPECT_TRUE(c.first.empty()) << what << " was accepted";
    } catch (const machine::HostError& e) {
      const std::string message = e.what();
      EXPECT_FALSE(c.first.empty()) << what << ": " << message;
      EXPECT_EQ(e.status(), 64) << what;
      // The message must give both uses in the order of the command line, with each path as it was
      // typed, link names included, and without the ",ro".
      EXPECT_NE(message.find(c.first + " and " + c.second), std::string::npos) << message;
    }
  }
}

// The words that begin with a line break and two blanks match only at the start of a row, so a
// parameter such as /R must have a row of its own and not just be mentioned in a sentence.
TEST(CommandLine, HelpDocumentsEveryOptionAndSetting) {
  const std::string help = kestrum::app::HelpText();
  for (const char* word :
       {"--drive", "--hdd", "--program-drive", "--start", "--machine", "--set", "--env",
        "--headless", "--keys", "--screen", "--screen-attrs", "--screen-log", "--help", "--version",
        "--demo", "dos_version", "memory_kb", "video_mode", "display", "mouse", "windows", "share",
        "vsafe", "model_byte", "cmos_disk_types", "memory_image", "clock", "free.X", "handoff",
        "sound", "site", "infect_on_exec", "leak.X", "resident_pattern", "fail.X",
        "crash_after_writes", "fail_after_writes", "fail_write_kind", "click:",
        // the program's parameters, one row each
        "\n  TARGET ", "\n  /R ", "\n  /EX ", "\n  - ", "\n  /COMP ", "\n  /FR ", "64", "65", "66",
        "70", "74"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
}

}  // namespace
