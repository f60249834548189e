#include "app/batch/summary.h"

#include <cstdio>

#include "app/batch/progress.h"
#include "app/batch/shown_text.h"

namespace kestrum::batch {

namespace {

std::string Row(const std::string& label, size_t count, const std::string& note = "") {
  char text[64];
  std::snprintf(text, sizeof text, "  %-10s %6zu", label.c_str(), count);
  return std::string(text) + (note.empty() ? "" : "  " + note) + "\n";
}

}  // namespace

std::string SummaryTable(const std::vector<Done>& done, double elapsed) {
  size_t counts[kResults] = {};
  long infections = 0;
  for (const Done& d : done) {
    ++counts[static_cast<int>(d.outcome.verdict.result)];
    infections += d.outcome.infections;
  }
  std::string out =
      "kestrum batch: " + std::to_string(done.size()) + " items in " + ClockText(elapsed) + "\n";
  out += Row("items", done.size());
  out += Row("clean", counts[static_cast<int>(Result::kClean)]);
  out += Row("infected", counts[static_cast<int>(Result::kInfected)],
             infections > 0 ? Infections(infections) : "");
  out += Row("incomplete", counts[static_cast<int>(Result::kIncomplete)]);
  out += Row("refused", counts[static_cast<int>(Result::kRefused)]);
  out += Row("failed", counts[static_cast<int>(Result::kFailed)]);
  if (const size_t cut = counts[static_cast<int>(Result::kInterrupted)]; cut > 0) {
    out += Row("interrupted", cut, "the batch was stopped before these were scanned to the end");
  }
  for (Result result : {Result::kInfected, Result::kIncomplete, Result::kRefused,
                        Result::kInterrupted, Result::kFailed}) {
    if (counts[static_cast<int>(result)] == 0) continue;
    out += std::string(ResultName(result)) + ":\n";
    for (const Done& d : done) {
      if (d.outcome.verdict.result != result) continue;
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

int BatchStatus(const std::vector<Done>& done) {
  bool found = false;
  bool unscanned = false;
  for (const Done& d : done) {
    found = found || d.outcome.infections > 0 || d.outcome.verdict.result == Result::kInfected;
    unscanned = unscanned || d.outcome.verdict.result != Result::kClean;
  }
  return found ? 1 : unscanned ? 2 : 0;
}

}  // namespace kestrum::batch
