#pragma once
// The command lines of the child runs that scan one item: each a headless,
// unattended kestrum run that writes its records on standard output.
#include <string>
#include <vector>

#include "app/batch/item.h"

namespace kestrum::batch {

struct ChildOptions {
  std::string program;  // the kestrum executable
  bool removeAll = false;
  std::vector<std::string> settings;  // further KEY=VALUE machine settings
};

struct ChildRun {
  std::vector<std::string> argv;  // argv[0] is the program
  std::string target;             // the DOS target, for messages
};

// The runs for a folder, a diskette, a partition, or a disk (one run for
// each of its FAT partitions, which become C:, D:, ... in order; a disk with
// none still gets one run, so that the child says what it finds). Empty,
// with `why` set, when the item cannot be handed to a child at all.
std::vector<ChildRun> ChildRuns(const Item& item, const ChildOptions& options, std::string& why);

}  // namespace kestrum::batch
