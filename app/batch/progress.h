#pragma once
// What a collection run tells on standard error while it goes: a bar that
// redraws itself on a terminal, or one plain line per item done.
#include <chrono>
#include <cstdio>
#include <string>

#include "app/batch/records.h"

namespace kestrum::batch {

class Progress {
 public:
  Progress(size_t items, bool terminal, FILE* out);
  // One more item is done.
  void ItemDone(const Item& item, const ItemOutcome& outcome);
  // Further infections seen in a run that goes on.
  void MoreInfections(long more);
  // Redraws the bar when it is due (a terminal only).
  void Tick();
  // Clears the bar before the summary.
  void Finish();

 private:
  void Draw();

  size_t items_;
  bool terminal_;
  FILE* out_;
  size_t done_ = 0;
  long infections_ = 0;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};

// The bar's line: "[###...] 3/10 items, 1 infection, 2.5 items/s, 0:03 left",
// fitted to `columns` (0: any width) with one column to spare, the bar
// shortened first, then left out, then the text cut.
std::string ProgressLine(size_t done, size_t items, long infections, double elapsed,
                         size_t columns);
// "1:05", "12:00:07": a count of seconds as a clock shows it.
std::string ClockText(double seconds);
// "1 infection", "3 infections".
std::string Infections(long count);

}  // namespace kestrum::batch
