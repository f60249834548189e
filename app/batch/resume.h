#pragma once
// Going on with a batch that was stopped: what its findings file says is
// done, and the file made to hold only that, so that the records the rest
// of the batch appends make it what an unbroken batch would have written.
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/batch/summary.h"

namespace kestrum::batch {

// The findings file cannot be taken up: it holds a line that is no record
// of a batch (the user's fault: status 64).
struct ResumeRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Resumed {
  // The items with a complete record, by the "item" field as written.
  std::set<std::string> done;
  // Their outcomes as their item records give them, in the file's order.
  std::vector<Done> earlier;
  size_t droppedLines = 0;  // records of items not done, and a cut last line
};

// An item is done when the file holds its item record with a result other
// than interrupted. The records of every other item (one under way when the
// batch was stopped, or interrupted) are taken out, and so is a last line
// without its line end (cut by the stop), so that those items can be
// scanned again from the start; what stays keeps its order. The file is
// rewritten only when something is taken out, through a new file in the
// same folder renamed over it (never left half-written). A file that does
// not exist is a batch with nothing done. Throws ResumeRefused for a line
// that is no record with an "item" field, std::runtime_error when the file
// cannot be read or rewritten.
Resumed TakeUpFindings(const std::string& path);

// The "item" field that the batch writes for an item given as `given`.
std::string ItemField(const std::string& given);

}  // namespace kestrum::batch
