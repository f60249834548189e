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
// infected items with their counts and the others with why.
std::string SummaryTable(const std::vector<Done>& done, double elapsed);

// 1 when anything was found; else 2 when any item could not be scanned;
// else 0.
int BatchStatus(const std::vector<Done>& done);

}  // namespace kestrum::batch
