#pragma once
// The table at the end of a collection run, and the run's status.
#include <string>
#include <vector>

#include "app/batch/records.h"

namespace kestrum::batch {

struct Done {
  Item item;
  ItemOutcome outcome;
};

// Counts of items clean, infected, incomplete, refused and failed, then the
// infected items with their counts and the others with why (at most a
// screenful of each kind, then how many more).
std::string SummaryTable(const std::vector<Done>& done, double elapsed);

// The rows for the files that `--images` passed over, and a line for each
// `--images` folder that held no image; empty when there is neither.
std::string PassedOverSummary(const std::vector<PassedOver>& passed,
                              const std::vector<std::string>& foldersWithoutImages);

// 1 when anything was found; else 2 when any item could not be scanned, or
// something else was not (`unscannedBesides`); else 0.
int BatchStatus(const std::vector<Done>& done, bool unscannedBesides = false);

}  // namespace kestrum::batch
