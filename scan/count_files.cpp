// The count before the walk of a local hard-disk root: it feeds the progress
// bar, and counts up on screen row 8 as it goes.
#include <charconv>
#include <string>

#include "rtl/dos_calls.h"
#include "scan/program_state.h"
#include "scan/walk.h"
#include "ui/screen_setup.h"
#include "ui/windows.h"

namespace kestrum {

void CountFiles(const std::string& path) {
  if (path.empty() || path[0] < 'C') return;
  const std::string p = WithBackslash(path);

  rtl::SearchRec rec;
  rtl::FindFirst(p + "*.*", machine::attr::kAnyFile, rec);
  while (rtl::DosError == 0) {
    if (IsDirectoryToDescend(rec.name, rec.attr)) {
      CountFiles(p + rec.name);
    } else if (IsFileToCount(rec.attr) && (!ExecOnly || HasExecutableName(rec.name))) {
      // FFFFh is the mark of an abandoned count: a count that reaches it stops.
      if (FilesToProcess != 0xFFFF) ++FilesToProcess;
    }
    rtl::FindNext(rec);
    // The line of every entry, in a buffer kept from entry to entry.
    static std::string line;
    char digits[8];
    const auto count = std::to_chars(digits, digits + sizeof digits, FilesToProcess);
    line.assign(digits, count.ptr).append(" files to process");
    WriteCentredAt(8, line, 15, TextBack);
    PollKeys();
    if (FilesToProcess == 0xFFFF) return;
  }
}

}  // namespace kestrum
