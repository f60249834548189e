// The findings record of whole runs of the binary: each finding names the
// host file or image path that holds the infection, with its size and
// SHA-256, and after a rename the file it became.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fat_test_support.h"
#include "tests/support/kestrum_binary.h"
#include "tests/support/records.h"
#include "tests/support/required_tools.h"
#include "tests/support/scan_test_support.h"
#include "tests/support/shell.h"
#include "tests/support/spine_support.h"

namespace {

using kestrum::test::ParseRecords;
using kestrum::test::RecordsOfType;
using kestrum::test::ShellCapture;
using kestrum::test::ShellQuote;
using kestrum::test::SignatureFile;
using kestrum::test::TempDir;
using nlohmann::json;

// Runs the sha256sum tool over the host file and keeps the first 64 characters of its output,
// which are the hex digest; the file name that follows is dropped. The expected hash thus comes
// from outside the program under test. If the tool prints nothing, the result is an empty string,
// and the comparison with a record's hash fails.
std::string Sha256Of(const std::filesystem::path& file) {
  return ShellCapture("sha256sum " + ShellQuote(file.string())).substr(0, 64);
}

// What one run left behind: its exit status, the JSON records parsed from standard output, and its
// standard error text, which the tests print when an expectation fails. The fields are filled by
// position, so their order matters to the brace initialisers that build it.
struct RecordedRun {
  int status = -1;
  std::vector<json> records;
  std::string err;
};

// A headless unattended run whose record goes to standard output.
RecordedRun Scan(const TempDir& dir, std::vector<std::string> drives,
                 std::vector<std::string> params, bool removeAll = false) {
  // The fixed clock keeps the run independent of the host's time. The "-" after --findings sends
  // the records to standard output, where ParseRecords reads them.
  std::vector<std::string> args = {"--headless",   "--set",      "clock=1995-06-05T12:00:00",
                                   "--unattended", "--findings", "-",
                                   "--status",     "findings"};
  // This is an option of the binary itself, so it has to come before the "--" below. The "/R" that
  // goes with it in remove runs is a program parameter and travels in `params`.
  if (removeAll) args.push_back("--remove-all");
  // Order is kept, and a letter may come more than once: three "A=" entries become the queue of
  // diskettes for drive A.
  for (const std::string& d : drives) {
    args.push_back("--drive");
    args.push_back(d);
  }
  args.push_back("--");
  args.insert(args.end(), params.begin(), params.end());
  const kestrum::test::BinaryRun run = kestrum::test::RunKestrum(dir, args);
  return {run.status, ParseRecords(run.out), run.err};
}

// Each record has the schema's fields; the run record comes last, once.
void CheckFrame(const std::vector<json>& records) {
  // An ASSERT in a helper leaves the helper only, not the calling test. It protects the back()
  // below; callers make their own size check on the findings or diskettes before they use
  // records.back().
  ASSERT_FALSE(records.empty());
  for (const json& r : records) EXPECT_EQ(r.at("schema"), 1) << r;
  // One run record in total, together with the last record being of that type, rules out a second
  // one earlier in the stream.
  EXPECT_EQ(RecordsOfType(records, "run").size(), 1u);
  EXPECT_EQ(records.back().at("type"), "run");
}

// Infected files told apart by their sizes, so that a finding that names the
// wrong twin shows in its hash.
std::string Carrier(int n) {
  // `n` shifts both arguments, so Carrier(1) passes 1001 and 2301. Use a different `n` for files
  // that must be told apart, and keep 1000 + n within 16 bits, since the cast would wrap silently.
  return SignatureFile(static_cast<uint16_t>(1000 + n), 2300 + n);
}

// Scans the same folder twice, first reporting only and then removing. The order matters: the
// first run must leave the files in place, because the second expects the same infected set under
// the old names.
TEST(FindingsRecord, HostFolderFindingsNameTheHostFilesAndTheirRenames) {
  TempDir dir;
  TempDir c;
  // Long names that share an alias stem, letter-case twins, a name beyond
  // ASCII; in each pair one is infected and one is not.
  const std::map<std::string, std::string> infected = {
      {"GAMES/verylongname.com", Carrier(1)},
      {"GAMES/Sick.com", Carrier(2)},
      {"GAMES/\xCE\xB4"
       "elta.com",
       Carrier(3)},  // δelta.com
      {"TOP.COM", Carrier(4)},
  };
  for (const auto& [path, bytes] : infected) c.Write(path, bytes);
  c.Write("GAMES/verylongnamf.com", std::string(3400, '\x90'));
  // Needs a host file system that respects letter case; otherwise this write would replace the
  // infected Sick.com. The clean twins are not in `infected`, so a finding that named one would
  // fail the lookup below.
  c.Write("GAMES/SICK.COM", std::string(3400, '\x90'));
  // Eight levels of nine characters: the last is beyond DOS's 64-character
  // directories, so the walk leaves it out, and says so.
  const std::string deep =
      "DIR11111/DIR22222/DIR33333/DIR44444/DIR55555/DIR66666/DIR77777/DIR88888";
  // Each level adds eight letters and a separator: seven levels make 63 characters, the eighth
  // makes 72. The file is infected but not listed in `infected`, so if the walk did reach it, the
  // count of findings would be five instead of four.
  c.Write(deep + "/FAR.COM", Carrier(8));

  const RecordedRun scan = Scan(dir, {"C=" + c.str()}, {"C:\\"});
  CheckFrame(scan.records);
  EXPECT_EQ(scan.status, 1) << scan.err;
  const std::vector<json> findings = RecordsOfType(scan.records, "finding");
  ASSERT_EQ(findings.size(), infected.size());
  std::set<std::string> named;
  for (const json& f : findings) {
    SCOPED_TRACE(f.dump());
    const std::filesystem::path host = f.at("host_path").get<std::string>();
    // Turns the absolute host path back into the key used in `infected`, such as "GAMES/Sick.com".
    const std::string rel = std::filesystem::relative(host, c.path()).string();
    // Stops the test here on an unknown name, since infected.at(rel) below would throw.
    ASSERT_TRUE(infected.count(rel));
    named.insert(rel);
    EXPECT_EQ(f.at("drive"), "C");
    EXPECT_EQ(f.at("outcome"), "reported");
    EXPECT_EQ(f.at("size"), infected.at(rel).size());
    // Hashes the file on the host after the run, which works because a run without /R leaves the
    // content under its old name.
    EXPECT_EQ(f.at("sha256"), Sha256Of(host));
    EXPECT_EQ(f.at("dos_path").get<std::string>().rfind("C:\\", 0), 0u);
    EXPECT_FALSE(f.contains("image"));
  }
  // Four findings, each with a known name, and four distinct names together mean that every
  // infected file was reported exactly once.
  EXPECT_EQ(named.size(), infected.size());
  const json& run = scan.records.back();
  EXPECT_EQ(run.at("infections"), infected.size());
  // The program's own exit code and the status of the process are separate fields: the program
  // ends with 0, while the run, started with --status findings, ends with 1.
  EXPECT_EQ(run.at("exit_code"), 0);
  EXPECT_EQ(run.at("status"), 1);
  EXPECT_EQ(run.at("parameters"), "C:\\");
  EXPECT_EQ(run.at("drives").at(0).at("drive"), "C");
  EXPECT_EQ(run.at("drives").at(0).at("kind"), "folder");
  EXPECT_EQ(run.at("skipped_folders"),
            json::array({"C:\\DIR11111\\DIR22222\\DIR33333\\DIR44444\\DIR55555\\DIR66666\\"
                         "DIR77777\\DIR88888"}));

  // Remove mode: every entry names the new host file, which exists and holds
  // the very bytes that were found; the old name is gone.
  const RecordedRun removal = Scan(dir, {"C=" + c.str()}, {"C:\\", "/R"}, true);
  CheckFrame(removal.records);
  EXPECT_EQ(removal.status, 1) << removal.err;
  const std::vector<json> renamed = RecordsOfType(removal.records, "finding");
  ASSERT_EQ(renamed.size(), infected.size());
  for (const json& f : renamed) {
    SCOPED_TRACE(f.dump());
    EXPECT_EQ(f.at("outcome"), "renamed");
    const std::filesystem::path before = f.at("host_path").get<std::string>();
    const std::filesystem::path after = f.at("new_host_path").get<std::string>();
    // For Sick.com this also depends on letter case: the clean SICK.COM beside it must still be
    // there, as checked after the loop.
    EXPECT_FALSE(std::filesystem::exists(before));
    ASSERT_TRUE(std::filesystem::exists(after));
    EXPECT_EQ(Sha256Of(after), f.at("sha256"));
    EXPECT_EQ(after.parent_path(), before.parent_path());
    // The DOS extension is replaced, not added to, so SICK.COM becomes SICK.KRX. The last four
    // characters include the dot.
    const std::string newDos = f.at("new_dos_path");
    EXPECT_EQ(newDos.substr(newDos.size() - 4), ".KRX");
  }
  // The clean twins keep their names.
  EXPECT_TRUE(c.Exists("GAMES/verylongnamf.com"));
  EXPECT_TRUE(c.Exists("GAMES/SICK.COM"));
}

TEST(FindingsRecord, ImageFindingsNamePathsInsideTheImage) {
  KESTRUM_REQUIRE_TOOLS("mkfs.fat", "mcopy", "mtype", "fsck.fat");
  TempDir dir;
  const std::string image = (dir.path() / "part.img").string();
  kestrum::test::MakeFatImage(image, 16384, 16);
  // The host copy stays after mcopy and serves as the reference for the hash, since sha256sum
  // cannot read a file inside the image directly.
  const auto sick = dir.Write("SICK.COM", Carrier(5));
  ASSERT_EQ(kestrum::test::Shell("mmd -i " + ShellQuote(image) + " ::/DOS && mcopy -i " +
                                 ShellQuote(image) + " " + ShellQuote(sick.string()) +
                                 " ::/DOS/SICK.COM"),
            0);

  const RecordedRun removal = Scan(dir, {"C=" + image}, {"C:\\", "/R"}, true);
  CheckFrame(removal.records);
  EXPECT_EQ(removal.status, 1) << removal.err;
  const std::vector<json> findings = RecordsOfType(removal.records, "finding");
  ASSERT_EQ(findings.size(), 1u);
  const json& f = findings[0];
  EXPECT_EQ(f.at("image"), std::filesystem::absolute(image).string());
  EXPECT_EQ(f.at("image_path"), "\\DOS\\SICK.COM");
  EXPECT_FALSE(f.contains("host_path"));
  EXPECT_EQ(f.at("sha256"), Sha256Of(sick));
  EXPECT_EQ(f.at("outcome"), "renamed");
  EXPECT_EQ(f.at("new_image_path"), "\\DOS\\SICK.KRX");
  // The renamed file is in the image under that name, unchanged.
  EXPECT_EQ(kestrum::test::ShellOutput("mtype -i " + ShellQuote(image) + " ::/DOS/SICK.KRX"),
            Carrier(5));
  // The rename edits a directory entry inside the image, so the file system as a whole must still
  // pass a check, not just the one file.
  EXPECT_TRUE(kestrum::test::FsckClean(image));
  const json& drive = removal.records.back().at("drives").at(0);
  EXPECT_EQ(drive.at("kind"), "image");
  EXPECT_EQ(drive.at("path"), std::filesystem::absolute(image).string());
}

TEST(FindingsRecord, ADisketteSeriesHasARecordPerDiskette) {
  KESTRUM_REQUIRE_TOOLS("mkfs.fat", "mcopy");
  TempDir dir;
  dir.Write("ONE.COM", Carrier(6));
  dir.Write("TWO.COM", Carrier(7));
  dir.Write("CLEAN.COM", std::string(500, '\x90'));
  auto diskette = [&dir](const std::string& name, const std::vector<std::string>& files) {
    const std::string image = kestrum::test::MakeDiskette(dir, name);
    for (const std::string& file : files) {
      kestrum::test::ShellStatus("mcopy -i " + ShellQuote(image) + " " +
                                 ShellQuote((dir.path() / file).string()) + " ::");
    }
    return image;
  };
  const std::string d1 = diskette("d1.img", {"ONE.COM", "CLEAN.COM"});
  const std::string d2 = diskette("d2.img", {"CLEAN.COM"});
  const std::string d3 = diskette("d3.img", {"ONE.COM", "TWO.COM", "CLEAN.COM"});

  const RecordedRun series = Scan(dir, {"A=" + d1, "A=" + d2, "A=" + d3}, {"A:"});
  CheckFrame(series.records);
  EXPECT_EQ(series.status, 1) << series.err;
  const std::vector<json> diskettes = RecordsOfType(series.records, "diskette");
  ASSERT_EQ(diskettes.size(), 3u);
  const struct {
    std::string image;
    int files, infections;
  } expected[] = {{d1, 2, 1}, {d2, 1, 0}, {d3, 3, 2}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(diskettes[i].dump());
    EXPECT_EQ(diskettes[i].at("drive"), "A");
    EXPECT_EQ(diskettes[i].at("image"), expected[i].image);
    EXPECT_EQ(diskettes[i].at("files_processed"), expected[i].files);
    EXPECT_EQ(diskettes[i].at("infections"), expected[i].infections);
  }
  // Each finding names its own diskette.
  const std::vector<json> findings = RecordsOfType(series.records, "finding");
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_EQ(findings[0].at("image"), d1);
  EXPECT_EQ(findings[1].at("image"), d3);
  EXPECT_EQ(findings[2].at("image"), d3);
  const json& run = series.records.back();
  EXPECT_EQ(run.at("files_processed"), 6);
  EXPECT_EQ(run.at("infections"), 3);
  EXPECT_EQ(run.at("drives").at(0).at("queue").size(), 3u);
  // A further diskette was taken while the queue had one, and no more.
  EXPECT_EQ(kestrum::test::CountOf(series.err, "Another Diskette [Yes/No]?"), 3u) << series.err;

  // No to the question leaves the rest of the queue unscanned: the run says
  // which diskettes never came into the drive, and is not "nothing found".
  const kestrum::test::BinaryRun stopped = kestrum::test::RunKestrum(
      dir, {"--headless", "--answer", "Another Diskette=n", "--unattended", "--findings", "-",
            "--status", "findings", "--drive", "A=" + d2, "--drive", "A=" + d3, "--drive",
            "A=" + d1, "--", "A:"});
  EXPECT_EQ(stopped.status, 2) << stopped.err;
  const std::vector<json> records = ParseRecords(stopped.out);
  ASSERT_FALSE(records.empty()) << stopped.err;
  EXPECT_TRUE(RecordsOfType(records, "finding").empty());
  std::vector<std::string> left;
  for (const json& e : records.back().at("not_scanned")) {
    if (e.at("what") == "diskette") left.push_back(e.at("image"));
  }
  EXPECT_EQ(left, (std::vector<std::string>{d3, d1})) << records.back().dump();
}

TEST(FindingsRecord, ARecordThatCannotBeWrittenEndsWith74NamingWhereAndWhy) {
  TempDir dir;
  TempDir c;
  c.Write("SICK.COM", Carrier(9));
  // Two different points of failure: /dev/full can be opened but refuses the data, while the
  // second path cannot even be opened because the folder "no" was never made.
  const struct {
    std::string findings, line;
  } cases[] = {
      {"/dev/full", "kestrum: cannot write the findings record /dev/full: No space left on device"},
      {(dir.path() / "no" / "f.jsonl").string(), "kestrum: cannot write the findings record " +
                                                     (dir.path() / "no" / "f.jsonl").string() +
                                                     ": No such file or directory"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.findings);
    const kestrum::test::BinaryRun run =
        kestrum::test::RunKestrum(dir, {"--headless", "--unattended", "--findings", t.findings,
                                        "--drive", "C=" + c.str(), "C:\\"});
    EXPECT_EQ(run.status, 74);
    // The newline is part of the match, so the message must end right after the reason, and the
    // count of one rules out a repeat.
    EXPECT_EQ(kestrum::test::CountOf(run.err, t.line + "\n"), 1u) << run.err;
  }
}

// A full disk (here a file size limit) in the middle of a line: the line is
// taken back, so the record ends with its last whole line.
TEST(FindingsRecord, ALineThatAFullDiskCutsShortIsTakenBack) {
  TempDir dir;
  TempDir c;
  for (int i = 0; i < 30; ++i) c.Write("SICK" + std::to_string(i) + ".COM", Carrier(20 + i));
  ASSERT_EQ(kestrum::test::RunKestrum(dir, {"--headless", "/COMP"}).status, 0);  // the program file
  const kestrum::test::BinaryRun run =
      kestrum::test::RunKestrum(dir,
                                {"--headless", "--unattended", "--findings", "f.jsonl", "--drive",
                                 "C=" + c.str() + ",ro", "C:\\"},
                                "trap '' XFSZ && ulimit -f 6");
  EXPECT_EQ(run.status, 74) << run.err;
  EXPECT_NE(run.err.find("cannot write the findings record f.jsonl: File too large"),
            std::string::npos)
      << run.err;
  const std::string text = dir.Read("f.jsonl");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const std::vector<json> records = ParseRecords(text);  // every line one whole object
  EXPECT_GT(records.size(), 3u);
  EXPECT_LT(text.size(), 3072u);
}

// The program ignores a failed report write, as DOS programs do; the record
// says that the report was cut short, and where.
TEST(FindingsRecord, AReportCutShortByAFullDiskIsAHostError) {
  KESTRUM_REQUIRE_TOOLS("mkfs.fat", "mcopy");
  TempDir dir;
  TempDir c;
  c.Write("SICK.COM", Carrier(10));
  const std::string image = kestrum::test::MakeDiskette(dir, "full.img");
  const auto sick = dir.Write("SICK.COM", Carrier(10));
  // The rest of the diskette taken by one file.
  const auto filler = dir.Write("FILLER", std::string(1457664 - 3584, '\0'));
  // The filler is 1457664 - 3584 = 1454080 bytes and goes in after SICK.COM. The ASSERT matters:
  // if either file did not fit, the diskette would not be in the state the second case relies on.
  ASSERT_EQ(kestrum::test::Shell("mcopy -i " + ShellQuote(image) + " " + ShellQuote(sick.string()) +
                                 " " + ShellQuote(filler.string()) + " ::"),
            0);

  // `where` is the exact place a host error must name: a host path for a folder drive, or an image
  // with a path inside it for a diskette.
  const struct {
    std::vector<std::string> drives;
    std::vector<std::string> params;
    json where;
  } cases[] = {
      {{"C=" + c.str()}, {"C:\\"}, {{"path", (c.path() / "HALDOR.RPT").string()}}},
      {{"A=" + image}, {"A:"}, {{"image", image}, {"image_path", "\\HALDOR.RPT"}}},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.drives[0]);
    // Unlike Scan, this list sets free.C=0 and has no --status option. The setting makes the
    // folder drive count as full, whereas the diskette is full through its contents.
    std::vector<std::string> args = {"--headless",   "--set",      "clock=1995-06-05T12:00:00",
                                     "--unattended", "--findings", "-",
                                     "--set",        "free.C=0"};
    for (const std::string& d : t.drives) {
      args.push_back("--drive");
      args.push_back(d);
    }
    args.push_back("--");
    args.insert(args.end(), t.params.begin(), t.params.end());
    const kestrum::test::BinaryRun binary = kestrum::test::RunKestrum(dir, args);
    const RecordedRun run{binary.status, ParseRecords(binary.out), binary.err};
    CheckFrame(run.records);
    // The infection must still be recorded although the report could not be written in full.
    ASSERT_EQ(RecordsOfType(run.records, "finding").size(), 1u) << run.err;
    bool told = false;
    // Works on a copy without the error text, so the wording is free but the place must match
    // exactly, with no extra field. Other host errors may stand in the list; one match is enough.
    for (const json& e : run.records.back().at("host_errors")) {
      json place = e;
      place.erase("error");
      told = told || place == t.where;
    }
    EXPECT_TRUE(told) << run.records.back().at("host_errors");
  }
  // Runs after both cases, so it also covers the failed write to the full diskette, which must not
  // leave the file system damaged.
  EXPECT_TRUE(kestrum::test::FsckClean(image));
}

}  // namespace
