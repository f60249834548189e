// The batch subcommand's manual page.
#include <array>

#include "app/manual.h"

namespace kestrum::app::manual {

namespace {

// Each row follows the field order of Option: name, alias, placeholder, completion, text, choices.
// A flag has a null placeholder together with Value::kNone, and an alias of 0 prints no short
// form. No row uses Value::kChoice, so the last field is null throughout. FindHostOption() and
// FindHostAlias() do not search this table: findings, remove-all and help have rows of their own
// among the host options, with different texts, and a change to one leaves the other as it was.
constexpr Option kBatchOptions[] = {
    {"jobs", 'j', "N", Value::kWord,
     "items scanned at a time, 1 to 1024 (default: the cores the process may use)", nullptr},
    {"findings", 0, "FILE", Value::kFile,
     "every record of every run to FILE as one JSON Lines stream, each with an \"item\" field "
     "(default -, standard output); never one of the items or a file inside a folder item",
     nullptr},
    {"resume", 0, "FILE", Value::kFile,
     "go on with a batch that was stopped: FILE is its findings file; items with a complete "
     "record there are not scanned again, the records of the others are taken out, and the "
     "records of the rest are appended (FILE is then the findings file)",
     nullptr},
    {"images", 0, nullptr, Value::kNone,
     "a folder given as PATH stands for every regular file below it that is a disk image the "
     "machine mounts, in name order (symbolic links are not followed); every other file gets a "
     "passed_over record naming its format (zip, qcow2, blank, ...)",
     nullptr},
    {"remove-all", 0, nullptr, Value::kNone,
     "remove mode: every infected file is renamed to .KRX on the item (without it nothing is "
     "written to any item)",
     nullptr},
    {"help", 'h', nullptr, Value::kNone, "show the options and end", nullptr},
};

// The adjacent literals join into one string, so each piece needs its own blank at the seam; the
// only paragraph break is the \n\n, which gives two .PP paragraphs. ManPage() does not pass a
// description through Expand(), so a {KEYS} placeholder here would be printed as it stands.
constexpr const char* kDescription =
    "kestrum batch scans many items, each in headless, unattended kestrum runs of its own "
    "(child processes of the same executable), N items at a time. One item's fault, a crash "
    "included, cannot stop the others.\n\n"
    "A PATH is scanned as what it is: a folder as drive C:; a diskette image (a standard "
    "diskette size, or a volume of at most 2.88 MB) as drive A:; a FAT partition image as drive "
    "C:; a partitioned disk image as --hdd 0, one run for each FAT partition. A file is an image "
    "exactly when the machine mounts it; any other is refused without a run, its why naming its "
    "format when its first bytes tell it (a zip archive, a qcow2 disk image, a blank image, "
    "...). A folder that holds disk images, which its run reads as plain files, is not clean: "
    "its result is unopened (status 2).";

// Titles go straight after .SH without escaping, so they have to be plain words. The status
// numbers quoted in the text, such as 2 for incomplete and unopened, repeat what kExitStatus says
// and have to be changed together with it.
constexpr Section kSections[] = {
    {"ITEMS ARE READ ONLY",
     "Nothing is written to any item unless --remove-all is given: every drive is given with "
     "ro, so the program writes no report, renames nothing and runs no bait test on the item. "
     "Each run works in a temporary folder below $TMPDIR (else /tmp) that no run going at the "
     "same time shares, for its program drive and its current folder (drive C: when the item is "
     "on A:). A later run takes the folder over only when it was left as a run finds it (the "
     "program drive holding its unchanged KESTRUM.EXE and QZ.INI, nothing else); any other is "
     "removed and a fresh one made. All are removed at the end, also when SIGINT, SIGTERM, "
     "SIGHUP or SIGQUIT stop the batch (its children are ended first, and the batch then ends "
     "by that signal).\n\n"
     "With --remove-all an image that an earlier item already names (the same file by another "
     "path or a hard link) is refused, so that no two runs write to one image at the same "
     "time."},
    {"RECORDS",
     "Every record of every run goes, as it comes, to one JSON Lines stream with an \"item\" "
     "field naming the item as given (or as found below a folder of images). After an item's "
     "last run comes its item record, whose result is clean, infected, incomplete (nothing "
     "found, but part of the image could not be read; status 2), refused (not something that "
     "can be scanned), interrupted (the batch was stopped before the run's end; its counts are "
     "what it had done), unopened (a folder that holds disk images read as plain files; status "
     "2) or failed (the run went wrong), with why saying which, and status the child's status. "
     "An image's item record carries its size and sha256. Each file that --images passes over "
     "gets a passed_over record with why, format and not_scanned (true for an archive or a disk "
     "in a format that is not opened; the batch then ends with 2 unless something was "
     "found).\n\n"
     "Standard error shows a progress bar fitted to the width when it is a terminal (items done, "
     "infections so far, items a second, time left), one plain line per item otherwise, and at "
     "the end a summary table."},
};

// Status 1 takes precedence over 2: with one infected item and one that could not be scanned, the
// batch ends with 1. This meaning of 1 differs from the one on the kestrum page, where a single
// run's 1 covers cases such as a walk quit with Esc.
constexpr Entry kExitStatus[] = {
    {"0", "every item was scanned and is clean"},
    {"1", "an infection was found (even when other items could not be scanned)"},
    {"2",
     "nothing was found, and an item could not be scanned, or not all of it, or --images passed "
     "over an archive or disk it could not open, or found no image in a folder"},
    {"64", "a wrong option, or a findings file that is one of the items or inside one"},
    {"70", "an internal error"},
    {"74", "the findings could not be written, or no temporary folder could be made"},
};

// This table fills the page's environment member, which has the same type as files; passing it in
// the wrong place would compile and print it under FILES.
constexpr Entry kEnvironment[] = {
    {"TMPDIR", "where each run's temporary folder is made (default /tmp)"},
};

// The term is the command line, printed in a no-fill block so that troff neither joins nor breaks
// it; the text follows as normal running text. The first command also appears among the examples
// of the kestrum page.
constexpr Entry kExamples[] = {
    {"kestrum batch --images --findings all.jsonl disks/",
     "scan every disk image below disks/ and keep the records"},
    {"kestrum batch --jobs 4 ~/dos /srv/floppies/a.img", "a folder and an image, 4 at a time"},
};

}  // namespace

// The page is built on the first call and lives until the process ends, so Pages() can keep its
// address and callers can hold the reference.
const Page& BatchPage() {
  // The values are matched to Page by position. The first {} stands for no program parameters,
  // false leaves out the machine settings, the second {} means no files, and the nullptr before
  // the last value means no note ahead of the examples. A member added to the middle of Page
  // shifts everything after it here and in kKestrumPage.
  static const Page page = {
      "kestrum-batch",
      "scan many folders and disk images for the \"Big Morlap\" virus, several at a time",
      "kestrum batch [--jobs N] [--findings FILE] [--images] [--remove-all] PATH...",
      kDescription,
      kBatchOptions,
      {},
      kSections,
      false,
      kExitStatus,
      {},
      kEnvironment,
      kExamples,
      nullptr,
      "kestrum(1)"};
  return page;
}

}  // namespace kestrum::app::manual
