#include "app/batch/child_command.h"

namespace kestrum::batch {

namespace {

ChildRun Run(const ChildOptions& options, const std::string& driveOption,
             const std::string& driveValue, const std::string& target) {
  ChildRun run;
  run.target = target;
  run.argv = {options.program, "--headless", "--unattended", "--findings", "-",
              "--status",      "findings"};
  if (options.removeAll) run.argv.push_back("--remove-all");
  // Nobody sees a child's timed boxes or hears its tones: waits take no time.
  run.argv.push_back("--set");
  run.argv.push_back("clock=fast");
  for (const std::string& setting : options.settings) {
    run.argv.push_back("--set");
    run.argv.push_back(setting);
  }
  // Read-only unless the user asked for remove mode: nothing is written to
  // the item, not even the report.
  run.argv.push_back(driveOption + "=" + driveValue + (options.removeAll ? "" : ",ro"));
  run.argv.push_back("--");
  run.argv.push_back(target);
  if (options.removeAll) run.argv.push_back("/R");
  return run;
}

// The end of `path` from the first comma after which come only the flags
// of a drive option (",ro", ",remote,subst"); empty when there is none.
std::string FlagTail(const std::string& path) {
  for (size_t comma = path.find(','); comma != std::string::npos;
       comma = path.find(',', comma + 1)) {
    bool flags = true;
    for (size_t at = comma + 1; flags;) {
      const size_t next = path.find(',', at);
      const std::string flag = path.substr(at, next == std::string::npos ? next : next - at);
      flags = flag == "ro" || flag == "remote" || flag == "subst";
      if (next == std::string::npos) break;
      at = next + 1;
    }
    if (flags) return path.substr(comma);
  }
  return {};
}

}  // namespace

std::vector<ChildRun> ChildRuns(const Item& item, const ChildOptions& options, std::string& why) {
  why.clear();
  // A drive's flags follow its path after a comma, and the child takes a
  // comma for the start of the flags only where all that follows it is
  // flags: a path may hold commas (`Game, The (1991).img`), but not end in
  // what reads as flags.
  const bool drive = item.kind == ItemKind::kFolder || item.kind == ItemKind::kDiskette ||
                     item.kind == ItemKind::kPartition || item.kind == ItemKind::kDisk ||
                     item.kind == ItemKind::kContainer;
  if (const std::string tail = FlagTail(item.absolute); drive && !tail.empty()) {
    why = "its path ends in '" + tail + "', which a drive option reads as its flags";
    return {};
  }
  switch (item.kind) {
    case ItemKind::kFolder:
      return {Run(options, "--drive=C", item.absolute, "C:\\")};
    case ItemKind::kDiskette:
      return {Run(options, "--drive=A", item.absolute, "A:\\")};
    case ItemKind::kPartition:
      return {Run(options, "--drive=C", item.absolute, "C:\\")};
    case ItemKind::kContainer:
      // Its disk images are items of their own.
      return {Run(options, "--drive=C", item.absolute + ",noimages", "C:\\")};
    case ItemKind::kDisk: {
      std::vector<ChildRun> runs;
      const int partitions = item.fatPartitions > 0 ? item.fatPartitions : 1;
      // One child per drive the disk gives, C: to Z: as its machine letters them.
      for (int i = 0; i < partitions && i < 'Z' - 'C' + 1; ++i) {
        const std::string target = std::string(1, static_cast<char>('C' + i)) + ":\\";
        runs.push_back(Run(options, "--hdd=0", item.absolute, target));
      }
      return runs;
    }
    case ItemKind::kNotImage:
    case ItemKind::kUnusable:
      break;
  }
  why = item.why;
  return {};
}

}  // namespace kestrum::batch
