// The progress bar's line fitted to the terminal's width.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/batch/progress.h"

namespace kestrum::batch {
namespace {

// The counts take 47 characters and the full bar 33: 30 cells, two brackets and a blank. One
// column stays free, so 81 columns hold all 80. At 60, 59 - 47 - 3 leaves 9 cells, and 3/10 of
// them, rounded down, fills 2.
TEST(ProgressLine, FitsTheColumnsShorteningTheBarFirst) {
  const std::string counts = "3/10 items, 1 infection, 1.5 items/s, 0:05 left";
  struct Case {
    size_t columns;
    std::string line;
  };
  const std::vector<Case> cases = {
      {0, "[#########.....................] " + counts},
      {200, "[#########.....................] " + counts},
      {81, "[#########.....................] " + counts},
      {80, "[########.....................] " + counts},
      {60, "[##.......] " + counts},
      {counts.size() + 9, "[#....] " + counts},
      {counts.size() + 8, counts},
      {20, counts.substr(0, 19)},
      {1, ""},
  };
  for (const Case& c : cases) {
    const std::string line = ProgressLine(3, 10, 1, 2.0, c.columns);
    EXPECT_EQ(line, c.line) << c.columns;
    // A width of 0 sets no limit and gives the full line.
    if (c.columns > 0) {
      EXPECT_LT(line.size(), c.columns) << c.columns;
    }
  }
}

}  // namespace
}  // namespace kestrum::batch
