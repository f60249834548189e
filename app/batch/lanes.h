#pragma once
// The folders the children run in. Each run gets a lane of its own: a
// folder with `work` (its current folder, which is drive C: when the item is
// on A:) and `data` (where its program drive is made). A lane goes on to a
// later run only when the run left it as a run finds it: nothing but the
// program drive's own files, the program file unchanged. Any other lane is
// removed, and a fresh one made. Making and removing folders costs more than
// a whole run of a diskette on some file systems; reusing them does not.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kestrum::batch {

class Lanes {
 public:
  explicit Lanes(std::string root) : root_(std::move(root)) {}
  Lanes(const Lanes&) = delete;
  Lanes& operator=(const Lanes&) = delete;

  // A lane for a run; empty, with `error` set, when none can be made.
  std::string Take(std::string& error);
  // The run in `lane` has ended.
  void Give(const std::string& lane);

 private:
  struct Stamp {
    uintmax_t size = 0;
    int64_t modified = 0;
    bool operator==(const Stamp&) const = default;
  };
  bool AsARunFindsIt(const std::string& lane);

  std::string root_;
  std::vector<std::string> free_;
  std::map<std::string, Stamp> programFile_;  // each lane's program file after its first run
  size_t made_ = 0;
};

}  // namespace kestrum::batch
