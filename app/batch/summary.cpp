/*
 * Turns the finished items of a batch into the closing text and the exit status. SummaryTable
 * tallies the verdicts in one pass, prints the totals, then goes through the items again for each
 * kind worth naming. PassedOverSummary adds what never became an item, and BatchStatus reduces the
 * same list to one number. They share no state and only return their results, so the caller does
 * the printing.
 */
#include "app/batch/summary.h"

#include <cstdio>

#include "app/batch/progress.h"
#include "app/batch/shown_text.h"

namespace kestrum::batch {

namespace {

// Of each kind of item, the table lists this many (a screenful less the
// table); the findings file has them all.
constexpr size_t kListed = 20;

// The note is joined outside the fixed buffer, so its length is not limited; only label and count
// must fit. The width of 10 is a minimum: an 11-letter label such as "interrupted" pushes its
// count one column to the right.
std::string Row(const std::string& label, size_t count, const std::string& note = "") {
  char text[64];
  std::snprintf(text, sizeof text, "  %-10s %6zu", label.c_str(), count);
  return std::string(text) + (note.empty() ? "" : "  " + note) + "\n";
}

}  // namespace

std::string SummaryTable(const std::vector<Done>& done, double elapsed) {
  // Indexed by the numeric value of Result, so kResults must stay above every enumerator.
  size_t counts[kResults] = {};
  long infections = 0;
  for (const Done& d : done) {
    ++counts[static_cast<int>(d.outcome.verdict.result)];
    // Summed over items of every result, so findings made before an interruption count too.
    infections += d.outcome.infections;
  }
  std::string out = "kestrum batch: " + std::to_string(done.size()) +
                    (done.size() == 1 ? " item" : " items") + " in " + ClockText(elapsed) + "\n";
  out += Row("items", done.size());
  out += Row("clean", counts[static_cast<int>(Result::kClean)]);
  out += Row("infected", counts[static_cast<int>(Result::kInfected)],
             infections > 0 ? Infections(infections) : "");
  out += Row("incomplete", counts[static_cast<int>(Result::kIncomplete)]);
  out += Row("refused", counts[static_cast<int>(Result::kRefused)]);
  out += Row("failed", counts[static_cast<int>(Result::kFailed)]);
  if (const size_t unopened = counts[static_cast<int>(Result::kUnopened)]; unopened > 0) {
    out += Row("unopened", unopened,
               "folders that hold disk images or containers, read as plain files");
  }
  if (const size_t cut = counts[static_cast<int>(Result::kInterrupted)]; cut > 0) {
    out += Row("interrupted", cut, "the batch was stopped before these were scanned to the end");
  }
  // kClean is left out on purpose: clean items appear only as a count. The order here is the order
  // of the sections.
  for (Result result : {Result::kInfected, Result::kIncomplete, Result::kRefused, Result::kUnopened,
                        Result::kInterrupted, Result::kFailed}) {
    const size_t count = counts[static_cast<int>(result)];
    if (count == 0) continue;
    out += std::string(ResultName(result)) + ":\n";
    size_t listed = 0;
    for (const Done& d : done) {
      if (d.outcome.verdict.result != result) continue;
      // The test sees the old value of `listed`, so it holds at the 21st match. With 23 items, 20
      // are listed and the line says 3 more; with exactly 20 it never appears.
      if (listed++ == kListed) {
        out += "  ... and " + std::to_string(count - kListed) +
               " more; the findings file has them all\n";
        break;
      }
      out += "  " + Escaped(d.item.given) + ": ";
      if (result == Result::kInfected) {
        out += Infections(d.outcome.infections);
      } else if (result == Result::kInterrupted) {
        out += "stopped after " + std::to_string(d.outcome.filesProcessed) + " files";
        if (d.outcome.infections > 0) out += ", " + Infections(d.outcome.infections);
      } else {
        out += Escaped(d.outcome.verdict.why);
      }
      out += "\n";
    }
  }
  return out;
}

std::string PassedOverSummary(const std::vector<PassedOver>& passed,
                              const std::vector<std::string>& foldersWithoutImages) {
  std::string out;
  if (!passed.empty()) {
    size_t unscanned = 0;
    for (const PassedOver& p : passed) unscanned += p.notScanned ? 1 : 0;
    out += Row("passed over", passed.size(),
               "files that are no disk image (the passed_over records say why)" +
                   (unscanned > 0 ? "; " + std::to_string(unscanned) +
                                        " of them may hold files that were not scanned"
                                  : std::string()));
  }
  for (const std::string& folder : foldersWithoutImages) {
    out += "kestrum batch: no disk image found below " + Escaped(folder) + "\n";
  }
  return out;
}

int BatchStatus(const std::vector<Done>& done, bool unscannedBesides) {
  bool found = false;
  bool unscanned = unscannedBesides;
  for (const Done& d : done) {
    // Infections are tested beside the verdict, so an item interrupted after a finding still makes
    // the status 1.
    found = found || d.outcome.infections > 0 || d.outcome.verdict.result == Result::kInfected;
    unscanned = unscanned || d.outcome.verdict.result != Result::kClean;
  }
  // A finding outranks an unscanned item: one infected and one failed give 1, one clean and one
  // failed give 2. An empty list gives 0 unless `unscannedBesides` is set.
  return found ? 1 : unscanned ? 2 : 0;
}

}  // namespace kestrum::batch
