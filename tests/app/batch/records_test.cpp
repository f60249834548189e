// A child's lines tagged with their item, and what a child's end says about
// the item.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/batch/progress.h"
#include "app/batch/records.h"
#include "app/batch/shown_text.h"
#include "app/batch/summary.h"

namespace kestrum::batch {
namespace {

using nlohmann::json;

// Each tagged line is checked twice: as text, to pin where the item goes, and as parsed JSON, to
// show that nothing else in the record changed.
TEST(ChildLines, RecordsGetTheirItemAndKeepEverythingElse) {
  struct Case {
    const char* line;
    const char* item;
    // The item follows a leading "schema" member. When the line opens with another member, as in
    // the second case, it goes first, although "schema" comes later. The third case keeps the
    // leading blanks and must get no comma after the item, since the object was empty.
    const char* startsWith;
  };
  const std::vector<Case> cases = {
      {R"({"schema":1,"type":"finding","dos_path":"C:\\A.COM","size":12})", "disks/a b.img",
       R"({"schema":1,"item":"disks/a b.img","type":"finding")"},
      {R"({"type":"run","schema":1})", "x\"y", R"({"item":"x\"y","type":"run")"},
      {R"(  {})", "e", R"(  {"item":"e"})"},
  };
  for (const Case& c : cases) {
    const ChildLine got = ReadChildLine(c.line, c.item);
    ASSERT_TRUE(got.record) << c.line;
    // A search backwards from position 0 can match only at the start, so 0 means the prefix is
    // there and a match further on does not count.
    EXPECT_EQ(got.tagged.rfind(c.startsWith, 0), 0u) << got.tagged;
    const json tagged = json::parse(got.tagged);
    // This copy is not const because the item is added to it to build the expected record.
    // Comparing json objects ignores the order of members, which is why the prefix check above is
    // needed as well.
    json original = json::parse(c.line);
    original["item"] = c.item;
    EXPECT_EQ(tagged, original) << got.tagged;
  }
}

TEST(ChildLines, RunRecordCountsAndMessagesAreRead) {
  // The two raw strings join into one line, so the record reaches the reader whole.
  const ChildLine run = ReadChildLine(
      R"({"schema":1,"type":"run","files_processed":7,"infections":2,)"
      R"("messages":[{"row":12,"text":"Invalid target drive, or drive not ready."},{"row":3}]})",
      "d");
  EXPECT_TRUE(run.run);
  EXPECT_FALSE(run.finding);
  EXPECT_EQ(run.filesProcessed, 7);
  EXPECT_EQ(run.infections, 2);
  // Two messages go in and one comes out: the entry for row 3 has no "text" and is dropped instead
  // of adding a blank entry to the list.
  EXPECT_EQ(run.messages, std::vector<std::string>{"Invalid target drive, or drive not ready."});
  EXPECT_TRUE(ReadChildLine(R"({"schema":1,"type":"finding"})", "d").finding);
}

// An entry that names just a host path is passed over. In the third case the host error comes
// first, yet the result is the first entry with an image, e1, and e2 is ignored. The text before
// the colon is the path inside the image if there is one, otherwise the image itself.
TEST(ChildLines, TheFirstErrorInsideAnImageIsKept) {
  struct Case {
    const char* hostErrors;
    const char* damage;
  };
  const std::vector<Case> cases = {
      {R"([])", ""},
      {R"([{"path":"/h/a","error":"gone"}])", ""},
      {R"([{"path":"/h/a","error":"gone"},{"image":"/d.img","image_path":"C:\\X","error":"e1"},)"
       R"({"image":"/d.img","image_path":"C:\\Y","error":"e2"}])",
       "C:\\X: e1"},
      {R"([{"image":"/d.img","error":"bad"}])", "/d.img: bad"},
  };
  for (const Case& c : cases) {
    // The case's text is pasted in as JSON, not as a quoted string, so it has to be a complete
    // array; the brace added at the end closes the run record.
    const std::string line =
        std::string(R"({"schema":1,"type":"run","status":0,"host_errors":)") + c.hostErrors + "}";
    EXPECT_EQ(ReadChildLine(line, "d").imageDamage, c.damage) << c.hostErrors;
  }
}

// How the thing is named depends on "what": a member by its layer path, a partition by slot and
// image, an image by its own path, and logical drives by a fixed phrase with the image. The reason
// always follows after a colon.
TEST(ChildLines, TheFirstThingNotScannedIsNamed) {
  struct Case {
    const char* notScanned;
    const char* named;
  };
  const std::vector<Case> cases = {
      {R"([])", ""},
      {R"([{"what":"member","image":"/s.zip","layer_path":"/s.zip//A.IMG","reason":"encrypted"}])",
       "/s.zip//A.IMG: encrypted"},
      {R"([{"what":"partition","image":"/hd.img","slot":6,"type":"83h","reason":"not FAT"}])",
       "partition 6 of /hd.img: not FAT"},
      {R"([{"what":"image","image":"/cut.img","reason":"truncated, 5 of 9 sectors present"}])",
       "/cut.img: truncated, 5 of 9 sectors present"},
      {R"([{"what":"logical drives","image":"/hd.img","reason":"a loop"}])",
       "the logical drives of /hd.img: a loop"},
  };
  for (const Case& c : cases) {
    const std::string line =
        std::string(R"({"schema":1,"type":"run","status":2,"not_scanned":)") + c.notScanned + "}";
    EXPECT_EQ(ReadChildLine(line, "d").notScanned, c.named) << c.notScanned;
  }
}

TEST(ChildLines, WhatIsNoObjectIsNoRecord) {
  // "[1,2]" and "3" are valid JSON but not objects, and the third line starts an object without
  // closing it, so neither valid JSON nor an opening brace is enough to make a record.
  for (const char* line : {"hello", "[1,2]", "{\"schema\":1", "3", "kestrum: screen: x"}) {
    EXPECT_FALSE(ReadChildLine(line, "d").record) << line;
  }
}

// Two names that differ only in bytes that are not UTF-8 read alike in
// "item", and apart in "item_bytes"; a UTF-8 name has no "item_bytes".
TEST(ChildLines, ItemNamesThatAreNoUtf8StillGiveValidJsonAndStayApart) {
  // The bytes ff and fe cannot occur in UTF-8, so in "item" each becomes the replacement character
  // U+FFFD, whose UTF-8 form is EF BF BD.
  const json a = json::parse(ReadChildLine(R"({"schema":1,"type":"run"})", "disk\xff.img").tagged);
  const json b = json::parse(ReadChildLine(R"({"schema":1,"type":"run"})", "disk\xfe.img").tagged);
  EXPECT_EQ(a["item"], "disk\xEF\xBF\xBD.img");
  EXPECT_EQ(a["item"], b["item"]);
  // The whole name is given in lowercase hex, two digits a byte: 6469736b is "disk", then ff, then
  // 2e696d67 for ".img".
  EXPECT_EQ(a["item_bytes"], "6469736bff2e696d67");
  EXPECT_EQ(b["item_bytes"], "6469736bfe2e696d67");
  Item item;
  item.given = "disk\xfe.img";
  // The item's own record must spell the name just as the child's tagged lines do, or a reader
  // could not match the two.
  EXPECT_EQ(json::parse(ItemRecord(item, ItemOutcome{}))["item_bytes"], "6469736bfe2e696d67");
  item.given = "d\xC3\xA9j\xC3\xA0.img";  // déjà
  EXPECT_FALSE(json::parse(ItemRecord(item, ItemOutcome{})).contains("item_bytes"));
}

// On the terminal a name's line ends, controls and bytes that are not UTF-8
// are escaped, each to its own text; what is UTF-8 stays as it is.
TEST(ShownText, NamesAreEscapedForTheTerminal) {
  // Being valid UTF-8 is not enough to be shown as is: C2 9B encodes the control U+009B, so both
  // of its bytes are escaped. A backslash is left alone, which keeps DOS paths readable.
  const std::pair<std::string, std::string> cases[] = {
      {"plain/d1.img", "plain/d1.img"},
      {"two\nlines", "two\\nlines"},
      {"esc\x1b[2Jhere", "esc\\e[2Jhere"},
      {"a\xff", "a\\xff"},
      {"a\xfe", "a\\xfe"},
      {"C:\\DOS", "C:\\DOS"},
      {"d\xC3\xA9j\xC3\xA0", "d\xC3\xA9j\xC3\xA0"},
      {"c1\xC2\x9B", "c1\\xc2\\x9b"},
      {"\xED\xA0\x80", "\\xed\\xa0\\x80"},  // a surrogate is no UTF-8
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(Escaped(name), shown) << shown;
  Item item;
  // Printed raw, the line end in this name would start a second line that looks like another
  // item's result.
  item.given = "evil\nkestrum batch: 1/1 clean fake";
  ItemOutcome outcome;
  outcome.verdict.result = Result::kRefused;
  outcome.verdict.why = "not a disk image";
  const std::string table = SummaryTable({Done{item, outcome}}, 1);
  char* shown = nullptr;
  size_t shownSize = 0;
  // The stream sets the buffer and its size when it is flushed or closed, so both are read only
  // after fclose. The buffer is malloc'd and belongs to the test, hence the free below.
  FILE* line = ::open_memstream(&shown, &shownSize);
  // The temporary Progress is destroyed at the end of this statement, before the stream it writes
  // to is closed.
  Progress(1, false, line).ItemDone(item, outcome);
  std::fclose(line);
  EXPECT_EQ(std::string(shown, shownSize),
            "kestrum batch: 1/1 refused evil\\nkestrum batch: 1/1 clean fake: not a disk image\n");
  std::free(shown);
  EXPECT_NE(table.find("  evil\\nkestrum batch: 1/1 clean fake: not a disk image\n"),
            std::string::npos)
      << table;
}

// Stands for a child that ended by itself with the given status. Pass false for runRecord when it
// stopped before writing its run record; the error texts and damage are filled in by the caller.
RunSeen Exited(int status, bool runRecord = true) {
  RunSeen seen;
  seen.end.exited = true;
  seen.end.status = status;
  seen.runRecord = runRecord;
  return seen;
}

TEST(Verdicts, EveryEndOfAChildHasItsResult) {
  struct Case {
    const char* what;
    RunSeen seen;
    Result result;
    int status;
    const char* whyHas;
  };
  // Not built with Exited, because a child ended by a signal has no exit status of its own.
  RunSeen signalled;
  signalled.end.signal = 11;
  RunSeen unusable = Exited(65, false);
  unusable.errorLines = {"kestrum: drive A: the image /d.img is not a usable FAT12/FAT16 disk"};
  RunSeen missing = Exited(66, false);
  RunSeen internal = Exited(70, false);
  // The verdict has to carry the second of these lines, the one that tells of the internal error.
  internal.errorLines = {"kestrum: first", "kestrum: internal error: boom"};
  RunSeen refusedBox = Exited(2);
  refusedBox.messages = {"Invalid target drive, or drive not ready."};
  RunSeen refusedScreen = Exited(2);
  refusedScreen.screenLines = {"kestrum: screen: Specified drive not available."};
  RunSeen damaged = Exited(0);
  damaged.imageDamage = "C:\\GAMES: cluster chain cannot be followed";
  // With damage, an exit status of 0 becomes incomplete with status 2, but an exit status of 1
  // stays infected: a finding outweighs a part that could not be read.
  RunSeen damagedSick = Exited(1);
  damagedSick.imageDamage = damaged.imageDamage;
  // Shares exit status 2 with the refused runs; what sets it apart is the thing named as not
  // scanned, which makes it incomplete.
  RunSeen partly = Exited(2);
  partly.notScanned = "partition 6 of /hd.img: not FAT";
  RunSeen partlySick = Exited(1);
  partlySick.notScanned = partly.notScanned;
  RunSeen garbage = Exited(0);
  garbage.unreadable = "hello";
  // The status is mostly the child's own, but signal 11 gives 139, which is 128 + 11. Two cases
  // fail with status 0, one for want of a run record and one for an unreadable line, so the result
  // cannot be told from the status alone.
  const std::vector<Case> cases = {
      {"clean", Exited(0), Result::kClean, 0, ""},
      {"infected", Exited(1), Result::kInfected, 1, ""},
      {"part of an image unreadable", damaged, Result::kIncomplete, 2,
       "part of the image could not be read: C:\\GAMES: cluster chain"},
      {"infected, part of it unreadable", damagedSick, Result::kInfected, 1, ""},
      {"a partition not scanned", partly, Result::kIncomplete, 2, "not scanned: partition 6"},
      {"infected, a partition not scanned", partlySick, Result::kInfected, 1, ""},
      {"refused by the program", refusedBox, Result::kRefused, 2, "drive not ready"},
      {"refused, told on the screen only", refusedScreen, Result::kRefused, 2,
       "Specified drive not available."},
      {"refused, nothing said", Exited(2), Result::kRefused, 2, "nothing was scanned"},
      {"unusable image", unusable, Result::kRefused, 65, "not a usable FAT12/FAT16 disk"},
      {"no such path", missing, Result::kRefused, 66, "status 66"},
      {"internal error", internal, Result::kFailed, 70, "internal error: boom"},
      {"unanswered question", Exited(74, false), Result::kFailed, 74, "status 74"},
      {"crash", signalled, Result::kFailed, 139, "SIGSEGV"},
      {"no run record", Exited(0, false), Result::kFailed, 0, "no run record"},
      {"a line that is no record", garbage, Result::kFailed, 0, "hello"},
  };
  for (const Case& c : cases) {
    const Verdict v = Judge(c.seen);
    EXPECT_EQ(v.result, c.result) << c.what;
    EXPECT_EQ(v.status, c.status) << c.what;
    // Only a part of the reason is looked for, so the wording around it may change without
    // breaking the case.
    EXPECT_NE(v.why.find(c.whyHas), std::string::npos) << c.what << ": " << v.why;
  }
}

// From best to worst the order is clean, incomplete, infected, refused, failed. The worst run's
// reason and status come along with its result.
TEST(Verdicts, AnItemIsAsBadAsItsWorstRun) {
  const Verdict clean{Result::kClean, "", 0};
  const Verdict infected{Result::kInfected, "", 1};
  const Verdict refused{Result::kRefused, "r", 2};
  const Verdict failed{Result::kFailed, "f", 70};
  const Verdict incomplete{Result::kIncomplete, "i", 2};
  // The worst run stands in the middle, so taking simply the first or the last verdict would not
  // pass.
  EXPECT_EQ(Combine({clean, incomplete, clean}).why, "i");
  EXPECT_EQ(Combine({incomplete, infected}).result, Result::kInfected);
  EXPECT_EQ(Combine({incomplete, refused}).result, Result::kRefused);
  // An item without any runs counts as clean.
  EXPECT_EQ(Combine({}).result, Result::kClean);
  EXPECT_EQ(Combine({clean, infected, clean}).result, Result::kInfected);
  EXPECT_EQ(Combine({infected, refused}).why, "r");
  EXPECT_EQ(Combine({failed, refused, infected}).status, 70);
}

// The name is made from the result and the count, such as "infected3", so that table rows can be
// told apart. The verdict's status is 0 whatever the result, so the batch statuses expected below
// must come from the result and the infections.
Done Finished(Result result, long infections, const std::string& why = "") {
  Done d;
  d.item.given = std::string(ResultName(result)) + std::to_string(infections);
  d.outcome.verdict = Verdict{result, why, 0};
  d.outcome.infections = infections;
  return d;
}

TEST(Summary, StatusAndTableFollowTheItems) {
  EXPECT_EQ(BatchStatus({}), 0);
  EXPECT_EQ(BatchStatus({Finished(Result::kClean, 0)}), 0);
  EXPECT_EQ(BatchStatus({Finished(Result::kClean, 0), Finished(Result::kRefused, 0, "r")}), 2);
  // Found counts before not scanned; and a disk whose second partition
  // failed after the first had infections has still found them.
  EXPECT_EQ(BatchStatus({Finished(Result::kInfected, 2), Finished(Result::kFailed, 0, "f")}), 1);
  EXPECT_EQ(BatchStatus({Finished(Result::kFailed, 3, "f")}), 1);
  EXPECT_EQ(BatchStatus({Finished(Result::kClean, 0), Finished(Result::kIncomplete, 0, "i")}), 2);
  // The same rule with the infected item last: the order of the items does not matter.
  EXPECT_EQ(BatchStatus({Finished(Result::kIncomplete, 0, "i"), Finished(Result::kInfected, 1)}),
            1);

  // Two infected items with 3 and 1 infections give the row "2  4 infections": first the number of
  // items, then the sum over them.
  const std::string table = SummaryTable(
      {Finished(Result::kClean, 0), Finished(Result::kInfected, 3), Finished(Result::kInfected, 1),
       Finished(Result::kRefused, 0, "not a disk image"),
       Finished(Result::kFailed, 0, "the child was ended by SIGSEGV"),
       Finished(Result::kIncomplete, 0, "part of the image could not be read: C:\\X: e")},
      1.0);
  // Each text is searched for by itself, so the order of the rows is not checked. The line end
  // after "1 infection" is what rules out a plural there.
  for (const char* row :
       {"items           6", "clean           1", "infected        2  4 infections",
        "incomplete      1", "refused         1", "failed          1",
        "incomplete:\n  incomplete0: part of the image could not be read: C:\\X: e\n",
        "  infected3: 3 infections", "  infected1: 1 infection\n", "  refused0: not a disk image",
        "  failed0: the child was ended by SIGSEGV"}) {
    EXPECT_NE(table.find(row), std::string::npos) << row << "\n" << table;
  }
}

// Thousands of infected items: the table lists a screenful and the count of
// the rest; one item is "1 item".
TEST(Summary, LongListsAreCutToAScreenful) {
  std::vector<Done> done;
  for (int i = 0; i < 1000; ++i) done.push_back(Finished(Result::kInfected, 1));
  const std::string table = SummaryTable(done, 1.0);
  EXPECT_NE(table.find("1000 items in"), std::string::npos) << table;
  EXPECT_NE(table.find("  ... and 980 more; the findings file has them all\n"), std::string::npos)
      << table;
  size_t listed = 0;
  // Stepping one past the start of the last match lets the next search move on. The blanks before
  // the name and the line end after it make each match a whole row.
  for (size_t at = 0; (at = table.find("  infected1: 1 infection\n", at)) != std::string::npos;
       ++at) {
    ++listed;
  }
  EXPECT_EQ(listed, 20u);
  const std::string one = SummaryTable({Finished(Result::kClean, 0)}, 1.0);
  EXPECT_EQ(one.rfind("kestrum batch: 1 item in 0:01\n", 0), 0u) << one;
  // Exactly 20 items still fit, so no line about a remainder may appear; with 1000, 20 are listed
  // and 980 counted.
  EXPECT_EQ(SummaryTable(std::vector<Done>(20, Finished(Result::kInfected, 1)), 1.0).find("more"),
            std::string::npos);
}

// A folder whose run found nothing, but which holds disk images that were
// read as plain files, is not clean.
TEST(Summary, FolderHoldingImagesIsNotClean) {
  Item folder;
  folder.given = "dos";
  folder.kind = ItemKind::kFolder;
  folder.unopenedImages = 3;
  ItemOutcome clean;
  clean.verdict = Verdict{Result::kClean, "", 0};
  // Changes the outcome in place: a clean verdict becomes unopened with status 2 and a reason that
  // gives the count. It has to run before the record and the summary are made from that outcome.
  JudgeUnopenedImages(folder, clean);
  EXPECT_EQ(clean.verdict.result, Result::kUnopened);
  EXPECT_EQ(clean.verdict.status, 2);
  EXPECT_EQ(clean.verdict.why,
            "holds 3 disk images, read as plain files and not opened (kestrum batch --images "
            "opens them)");
  const nlohmann::json record = nlohmann::json::parse(ItemRecord(folder, clean));
  EXPECT_EQ(record["result"], "unopened");
  EXPECT_EQ(record["unopened_images"], 3);

  ItemOutcome infected;
  infected.verdict = Verdict{Result::kInfected, "", 1};
  JudgeUnopenedImages(folder, infected);
  EXPECT_EQ(infected.verdict.result, Result::kInfected) << "a finding still makes it 1";
  Done d{folder, clean};
  EXPECT_EQ(BatchStatus({d}), 2);
  EXPECT_NE(SummaryTable({d}, 1.0).find("unopened        1"), std::string::npos);

  // The fields are set by position: path, reason, format, size, and whether it counts as not
  // scanned.
  const nlohmann::json passed = nlohmann::json::parse(PassedOverRecord(
      PassedOver{"set/a.zip", "a zip archive, not a disk image", "zip", 99, true}));
  EXPECT_EQ(passed["type"], "passed_over");
  EXPECT_EQ(passed["item"], "set/a.zip");
  EXPECT_EQ(passed["format"], "zip");
  EXPECT_EQ(passed["size"], 99);
  EXPECT_EQ(passed["not_scanned"], true);
  // The second argument alone raises an all-clean batch from 0 to 2; with an infection found the
  // status stays 1.
  EXPECT_EQ(BatchStatus({Finished(Result::kClean, 0)}, true), 2);
  EXPECT_EQ(BatchStatus({Finished(Result::kInfected, 1)}, true), 1);
}

}  // namespace
}  // namespace kestrum::batch
