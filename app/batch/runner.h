#pragma once
// Runs the items of a collection, each in child runs of its own, a number of
// items at a time, and writes every record to one stream as it comes.
#include <cstdio>
#include <string>
#include <vector>

#include "app/batch/child_command.h"
#include "app/batch/progress.h"
#include "app/batch/summary.h"

namespace kestrum::batch {

struct RunnerSettings {
  size_t jobs = 1;
  ChildOptions child;
  FILE* findings = stdout;
  std::string tempRoot;  // an empty folder of ours: the children's program drives go below it
};

struct RunnerResult {
  std::vector<Done> done;   // in the order the items ended
  int signal = 0;           // the signal that stopped the run early
  std::string outputError;  // the findings could not be written
};

// SIGINT, SIGTERM, SIGHUP and SIGQUIT stop the run: the children are ended,
// waited for, and their folders removed, and the signal is returned (the
// caller ends the process with it once it has cleaned up).
RunnerResult RunItems(const std::vector<Item>& items, const RunnerSettings& settings,
                      Progress& progress);

}  // namespace kestrum::batch
