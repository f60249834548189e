// Runs for scripts: --status findings over the ends a run can have, and the
// questions of the program answered by --answer and --unattended, or left
// unanswered (status 74 naming the question).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/kestrum_binary.h"
#include "tests/support/records.h"
#include "tests/support/required_tools.h"
#include "tests/support/scan_test_support.h"
#include "tests/support/spine_support.h"
#include "tests/system/defences_fixture.h"

namespace {

using kestrum::test::BinaryRun;
using kestrum::test::TempDir;
using nlohmann::json;

// A C: drive with a folder of clean programs and, when asked, one carrier;
// a program drive of its own; a diskette in A:.
struct Rig {
  // Separate folders keep the drives apart: `c` and `program` are mounted as C: and D:, while
  // `dir` holds the diskette image and is handed to RunKestrum.
  TempDir dir, c, program;
  std::string diskette;

  // The clean files are 300 bytes of 90h each. An empty `diskette` means that the image could not
  // be made, so the tables' tests check it before the first run.
  explicit Rig(bool infected) {
    for (int i = 0; i < 6; ++i) {
      c.Write("DIR/CLEAN" + std::to_string(i) + ".COM", std::string(300, '\x90'));
    }
    if (infected) c.Write("DIR/SICK.COM", kestrum::test::SignatureFile());
    diskette = kestrum::test::MakeDiskette(dir, "a.img");
  }

  // The command line is built in a fixed order: the rig's own options, the caller's host options,
  // "--", then the program's parameters. The separator keeps parameters such as /R or C:\DIR from
  // being taken for host options. The rig's folders are not reset between calls, so a second run
  // meets what the first one left behind.
  BinaryRun Run(const std::vector<std::string>& hostArgs, const std::vector<std::string>& params) {
    std::vector<std::string> args = {
        "--headless",    "--set",           "clock=1995-06-05T12:00:00",
        "--drive",       "C=" + c.str(),    "--drive",
        "A=" + diskette, "--program-drive", "D=" + program.str()};
    args.insert(args.end(), hostArgs.begin(), hostArgs.end());
    args.push_back("--");
    args.insert(args.end(), params.begin(), params.end());
    return kestrum::test::RunKestrum(dir, args);
  }

  // The program file with foreign code appended, so that the self-check
  // restores it.
  void GrowProgramFile() const {
    // Writes the whole file anew, so it can be called before every run, whatever the run before
    // made of the file.
    program.Write("KESTRUM.EXE", kestrum::test::AppendedInfection(1000));
  }
};

// One way a run can end, with both codes it can yield: `status` is expected from the process under
// --status findings, `exitCode` from the program itself. The two can differ either way: an
// infected folder gives 1 and 0, a restored program file gives 0 and 1.
struct StatusRow {
  const char* outcome;
  bool infected;
  std::vector<std::string> hostArgs = {};
  std::vector<std::string> params = {};
  int status = 0;
  int exitCode = 0;  // the program's own, in the run record
  // Needs a GrowProgramFile call before each run of the row, since a run restores the file.
  bool grownProgramFile = false;
  // A field the run record must hold, with its value as JSON text.
  const char* field = nullptr;
  // Read only when `field` is set. It is parsed as JSON, so a string needs its own quotes inside
  // the literal, as in R"("declined")".
  const char* value = nullptr;
};

TEST(StatusFindings, MapsEachEndOfARun) {
  KESTRUM_REQUIRE_TOOLS("mkfs.fat");
  const StatusRow rows[] = {
      {.outcome = "clean", .infected = false, .params = {"C:\\DIR"}, .status = 0, .exitCode = 0},
      {.outcome = "infected", .infected = true, .params = {"C:\\DIR"}, .status = 1, .exitCode = 0},
      {.outcome = "refused target: no such drive",
       .infected = true,
       .params = {"Q:"},
       .status = 2,
       .exitCode = 0},
      {.outcome = "refused target: no such folder",
       .infected = true,
       .params = {"C:\\NOSUCH"},
       .status = 2,
       .exitCode = 0},
      {.outcome = "refused target: /COMP",
       .infected = true,
       .params = {"C:\\DIR", "/COMP"},
       .status = 2,
       .exitCode = 0},
      {.outcome = "drive not ready",
       .infected = true,
       .params = {"B:"},
       .status = 2,
       .exitCode = 0},
      {.outcome = "Quit at the disposal menu",
       .infected = true,
       .hostArgs = {"--keys", "q Enter"},
       .params = {"C:\\DIR", "/R"},
       .status = 1,
       .exitCode = 0,
       .field = "interrupted",
       .value = R"("quit")"},
      {.outcome = "Quit with Esc before the walk",
       .infected = true,
       .hostArgs = {"--keys", "~Esc"},
       .params = {"C:\\"},
       .status = 2,
       .exitCode = 1},
      // Cut short, the walk did not look at everything: not "nothing found".
      {.outcome = "Quit with Esc during a walk that found nothing yet",
       .infected = false,
       .hostArgs = {"--keys", "~Esc@3"},
       .params = {"C:\\DIR"},
       .status = 2,
       .exitCode = 1,
       .field = "interrupted",
       .value = R"("esc")"},
      {.outcome = "piggyback alarm",
       .infected = false,
       .hostArgs = {"--set", "leak.C=100000"},
       .params = {"C:\\DIR"},
       .status = 1,
       .exitCode = 1,
       .field = "alarms",
       .value = R"(["piggyback"])"},
      {.outcome = "virus still active",
       .infected = false,
       .hostArgs = {"--set", "infect_on_exec=64"},
       .params = {"C:\\DIR"},
       .status = 1,
       .exitCode = 0,
       .field = "alarms",
       .value = R"(["virus active"])"},
      {.outcome = "memory warning declined: the scan goes on",
       .infected = false,
       .hostArgs = {"--set", "memory_kb=600"},
       .params = {"C:\\DIR"},
       .status = 0,
       .exitCode = 1,
       .field = "memory_warning",
       .value = R"("declined")"},
      {.outcome = "restored program file alone",
       .infected = false,
       .params = {"C:\\DIR"},
       .status = 0,
       .exitCode = 1,
       .grownProgramFile = true},
  };
  for (const StatusRow& row : rows) {
    SCOPED_TRACE(row.outcome);
    Rig rig(row.infected);
    ASSERT_FALSE(rig.diskette.empty());
    if (row.grownProgramFile) rig.GrowProgramFile();
    std::vector<std::string> args = {"--unattended", "--findings", "-", "--status", "findings"};
    args.insert(args.end(), row.hostArgs.begin(), row.hostArgs.end());
    const BinaryRun run = rig.Run(args, row.params);
    EXPECT_EQ(run.status, row.status) << run.err;
    const std::vector<json> records = kestrum::test::ParseRecords(run.out);
    ASSERT_FALSE(records.empty()) << run.err;
    const json& last = records.back();
    EXPECT_EQ(last.at("type"), "run");
    EXPECT_EQ(last.at("exit_code"), row.exitCode) << last;
    EXPECT_EQ(last.at("status"), row.status) << last;
    if (row.field) {
      EXPECT_EQ(last.value(row.field, json()), json::parse(row.value)) << last;
    }

    // Without the option the program's own code stays the status.
    std::vector<std::string> plain = {"--unattended"};
    plain.insert(plain.end(), row.hostArgs.begin(), row.hostArgs.end());
    if (row.grownProgramFile) rig.GrowProgramFile();
    EXPECT_EQ(rig.Run(plain, row.params).status, row.exitCode);
  }
}

// One question and what it takes to reach it. A run may wait more than once, so `answers` can hold
// more than the question itself: the /R row answers the disposal menu and then the report
// question.
struct QuestionRow {
  const char* question;  // as the screen shows it
  bool infected;
  std::vector<std::string> setup = {};    // host options that bring the question up
  std::vector<std::string> answers = {};  // --answer values that cover every wait of the run
  std::vector<std::string> params = {};
  bool grownProgramFile = false;
};

// Each row runs three times on one rig: with nothing to answer the question, with --unattended,
// and with the row's --answer values. The first must end with 74, and the other two must get
// through with the same status.
TEST(Answers, EveryQuestionIsAnsweredOrEndsWith74) {
  KESTRUM_REQUIRE_TOOLS("mkfs.fat");
  const QuestionRow rows[] = {
      {.question = "Show the report now [Y/N]?",
       .infected = true,
       .answers = {"Show the report=n"},
       .params = {"C:\\DIR"}},
      {.question = "Proceed Skip All Quit",
       .infected = true,
       .answers = {"Proceed=s Enter", "Show the report=n"},
       .params = {"C:\\DIR", "/R"}},
      {.question = "Another Diskette [Yes/No]?",
       .infected = false,
       .answers = {"Another Diskette=n"},
       .params = {"A:"}},
      {.question = "Kb are missing from DOS memory! Confirm new threshold [Y/N]?",
       .infected = false,
       .setup = {"--set", "memory_kb=600"},
       .answers = {"Kb are missing=n"},
       .params = {"C:\\DIR"}},
      {.question = "Insert the diskette to verify and press a key!",
       .infected = false,
       .setup = {"--start", "A:\\"},
       .answers = {"Insert the diskette=Enter", "Another Diskette=n"},
       .params = {"A:"}},
      {.question = "Not allowed under OS/2. Reboot from DOS and retry!",
       .infected = false,
       .setup = {"--set", "dos_version=20.30"},
       .answers = {"OS/2=Enter"},
       .params = {"C:\\DIR", "/R"}},
      {.question = "No room for report.",
       .infected = false,
       .setup = {"--set", "free.D=2"},
       .answers = {"No room=Enter"},
       .params = {"C:\\DIR"}},
      {.question = "The virus is still ACTIVE. Reboot!",
       .infected = false,
       .setup = {"--set", "infect_on_exec=64"},
       .answers = {"ACTIVE=Enter"},
       .params = {"C:\\DIR"}},
      {.question = "Program paused! Press space bar to resume.",
       .infected = false,
       .setup = {"--keys", "~Space@2"},
       .answers = {"paused=Space"},
       .params = {"C:\\DIR"}},
      {.question = "Press any key...",
       .infected = false,
       .answers = {"Press any key=Enter"},
       .params = {"C:\\DIR"},
       .grownProgramFile = true},
  };
  for (const QuestionRow& row : rows) {
    SCOPED_TRACE(row.question);
    Rig rig(row.infected);
    ASSERT_FALSE(rig.diskette.empty());
    // Grows the program file before each of the three runs, because a run that got through may
    // have restored it and the question would not come up again.
    auto run = [&](const std::vector<std::string>& more) {
      if (row.grownProgramFile) rig.GrowProgramFile();
      std::vector<std::string> args = row.setup;
      args.insert(args.end(), more.begin(), more.end());
      return rig.Run(args, row.params);
    };
    // Nothing covers the wait: 74, and the line names the question.
    const BinaryRun bare = run({});
    EXPECT_EQ(bare.status, 74) << bare.err;
    EXPECT_NE(bare.err.find("ran out"), std::string::npos) << bare.err;

    const BinaryRun unattended = run({"--unattended"});
    // Host errors end with 64 or 74 in these tests, so anything below 64 means that the program
    // came to an end of its own.
    EXPECT_LT(unattended.status, 64) << unattended.err;
    std::vector<std::string> answered;
    // Every value gets an --answer of its own: two answers make four arguments.
    for (const std::string& a : row.answers) {
      answered.push_back("--answer");
      answered.push_back(a);
    }
    const BinaryRun byAnswers = run(answered);
    EXPECT_LT(byAnswers.status, 64) << byAnswers.err;
    EXPECT_EQ(byAnswers.status, unattended.status);
    // A box or menu the program shows is told on standard error; a line of
    // the console window is printed on standard output.
    const std::string& told = row.grownProgramFile ? unattended.out : unattended.err;
    EXPECT_NE(told.find(row.question), std::string::npos) << told;
  }
}

TEST(Answers, UnattendedDisposalSkipsUnlessRemoveAll) {
  Rig rig(true);
  const BinaryRun skip = rig.Run({"--unattended", "--findings", "-"}, {"C:\\DIR", "/R"});
  EXPECT_EQ(skip.status, 0) << skip.err;
  EXPECT_TRUE(rig.c.Exists("DIR/SICK.COM"));
  const std::vector<json> skipped =
      kestrum::test::RecordsOfType(kestrum::test::ParseRecords(skip.out), "finding");
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0].at("outcome"), "skipped");

  const BinaryRun all =
      rig.Run({"--unattended", "--remove-all", "--findings", "-"}, {"C:\\DIR", "/R"});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_FALSE(rig.c.Exists("DIR/SICK.COM"));
  EXPECT_TRUE(rig.c.Exists("DIR/SICK.KRX"));

  // A rename that fails (the new name is taken) leaves the file: not restored.
  rig.c.Write("DIR/AGAIN.COM", kestrum::test::SignatureFile());
  rig.c.Write("DIR/AGAIN.KRX", "someone's file");
  const BinaryRun taken =
      rig.Run({"--unattended", "--remove-all", "--findings", "-"}, {"C:\\DIR", "/R"});
  bool told = false;
  for (const json& f :
       kestrum::test::RecordsOfType(kestrum::test::ParseRecords(taken.out), "finding")) {
    if (f.at("dos_path") != "C:\\DIR\\AGAIN.COM") continue;
    told = true;
    EXPECT_EQ(f.at("outcome"), "not restored");
    EXPECT_FALSE(f.contains("new_host_path"));
    // The finding says why, not only that it failed.
    const std::string error = f.value("error", "");
    EXPECT_NE(error.find("AGAIN.KRX"), std::string::npos) << error;
    EXPECT_NE(error.find("a file of the new name is there already"), std::string::npos) << error;
  }
  EXPECT_TRUE(told) << taken.out;
  EXPECT_TRUE(rig.c.Exists("DIR/AGAIN.COM"));
  EXPECT_EQ(rig.c.Read("DIR/AGAIN.KRX"), "someone's file");
}

// No run here gets as far as a normal end, so one rig serves them all.
TEST(Answers, AWaitNoAnswerCoversEndsWith74NamingIt) {
  Rig rig(true);
  // An answer for another screen, and the report viewer, which is no question.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--answer", "Another Diskette=n"}, "Show the report now [Y/N]?"},
      {{"--unattended", "--keys", "y"}, "ran out while the program waits"},
  };
  for (const auto& [args, named] : cases) {
    SCOPED_TRACE(named);
    const BinaryRun run = rig.Run(args, {"C:\\DIR"});
    EXPECT_EQ(run.status, 74);
    EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
  }
  // An answer whose keys the question does not take ends too, naming it.
  const BinaryRun stuck = rig.Run({"--answer", "Proceed=x"}, {"C:\\DIR", "/R"});
  EXPECT_EQ(stuck.status, 74);
  EXPECT_NE(stuck.err.find("does not end the wait"), std::string::npos) << stuck.err;
}

}  // namespace

namespace {

// The input runs out at the disposal menu of the second infected file: the
// run ends 74, and its record counts both files it found and says why it ended.
TEST(StatusFindings, ARunCutOffAtTheDisposalMenuCountsWhatItFound) {
  KESTRUM_REQUIRE_TOOLS("mkfs.fat");
  Rig rig(true);
  rig.c.Write("DIR/SICK2.COM", kestrum::test::SignatureFile());
  const BinaryRun run =
      rig.Run({"--keys", "s Enter", "--findings", "-", "--status", "findings"}, {"C:\\DIR", "/R"});
  EXPECT_EQ(run.status, 74) << run.err;
  const std::vector<json> records = kestrum::test::ParseRecords(run.out);
  ASSERT_FALSE(records.empty()) << run.err;
  EXPECT_EQ(kestrum::test::RecordsOfType(records, "finding").size(), 2u) << run.out;
  const json& last = records.back();
  EXPECT_EQ(last.at("findings"), 2) << last;
  EXPECT_EQ(last.at("infections"), 2) << last;
  EXPECT_GE(last.at("files_processed").get<int>(), 2) << last;
  EXPECT_EQ(last.at("interrupted"), "input") << last;
  EXPECT_FALSE(last.contains("exit_code")) << last;
}

}  // namespace
