#pragma once
// The records a child writes, tagged with their item, and what a child's
// end says about the item.
#include <optional>
#include <string>
#include <vector>

#include "app/batch/child_process.h"
#include "app/batch/item.h"

namespace kestrum::batch {

// A JSON text for `text`; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(const std::string& text);
// `"item":NAME`, and for a name that is not UTF-8 (whose "item" text has
// U+FFFD in place of the bytes it cannot show) `,"item_bytes":HEX`, the
// name's bytes in hexadecimal, which tell every item apart.
std::string ItemFields(const std::string& item);

// What one line of a child's standard output is.
struct ChildLine {
  bool record = false;  // a JSON object; `tagged` holds it with the item added
  std::string tagged;
  bool finding = false;
  bool run = false;
  long infections = 0;                // run: its count
  long filesProcessed = 0;            // run: its count
  std::vector<std::string> messages;  // run: its message box texts
  std::string imageDamage;            // run: the first part of an image it could not read
  std::string notScanned;             // run: the first thing it records as not scanned, and why
  std::string signal;                 // run: the signal that stopped it ("SIGTERM"), if any
};

// Reads one line and adds "item" to it, right after "schema" when that
// comes first, so that the line stays one object of the same schema.
ChildLine ReadChildLine(const std::string& line, const std::string& item);

enum class Result { kClean, kInfected, kRefused, kFailed, kIncomplete, kInterrupted, kUnopened };
inline constexpr size_t kResults = 7;
const char* ResultName(Result result);

// Everything seen of one child run.
struct RunSeen {
  ChildEnd end;
  bool runRecord = false;
  long infections = 0;
  long filesProcessed = 0;
  long findings = 0;
  std::vector<std::string> messages;     // from the run record
  std::string imageDamage;               // from the run record: the first unreadable part
  std::string notScanned;                // from the run record: the first not scanned
  std::vector<std::string> screenLines;  // "kestrum: screen:" lines on standard error
  std::vector<std::string> errorLines;   // other lines on standard error
  std::string unreadable;                // the first line that was no record
  std::string stoppedSignal;             // from the run record: the signal that stopped it
  bool stoppedByBatch = false;           // the batch ended the run itself (it was stopped)
};

struct Verdict {
  Result result = Result::kFailed;
  std::string why;
  int status = 2;  // 0 clean, 1 infected, 2 not all scanned, else the child's own
};

// Why an item is interrupted: the batch's stop ended it, or came before its
// last run.
inline constexpr const char* kStoppedBeforeEnd =
    "the batch was stopped before the item was scanned to its end";

// Clean, infected, incomplete (nothing found, but part of the image could
// not be read), refused (the item is not something that can be scanned, or
// the program refused its target), interrupted (the batch, being stopped,
// ended the run before its end) or failed (the run went wrong).
Verdict Judge(const RunSeen& seen);

// The item's verdict from those of its runs: the worst of them, failed
// before interrupted before refused before infected before incomplete
// before clean.
Verdict Combine(const std::vector<Verdict>& verdicts);

struct ItemOutcome {
  Verdict verdict;
  long infections = 0;
  long filesProcessed = 0;
  double elapsed = 0;
  long peakRssKb = 0;
  std::string sha256;  // an image's, as found; empty when it was not read
};

// A folder item's outcome once its runs are done: nothing found, but disk
// images below it were read as plain files, is not clean (kUnopened, 2).
void JudgeUnopenedImages(const Item& item, ItemOutcome& outcome);

// The item record: one line of JSON without its line end.
std::string ItemRecord(const Item& item, const ItemOutcome& outcome);

// The record of a file that `--images` passed over: one line of JSON.
std::string PassedOverRecord(const PassedOver& passed);

}  // namespace kestrum::batch
