// The 38-cell progress bar on screen row 8 and its percentage on row 9.
#include <algorithm>
#include <cstdint>
#include <string>

#include "scan/program_state.h"
#include "scan/walk.h"
#include "ui/kit_calls.h"
#include "ui/screen_setup.h"
#include "ui/windows.h"

namespace kestrum {

namespace {

constexpr int kCells = 38;
const std::string kBarTrack(kCells, '\xB1');
const std::string kBarFill(kCells + 1, '\xDB');

}  // namespace

void DrawProgress() {
  if (FilesToProcess == 0xFFFF || FilesToProcess < kCells) {
    WriteAtRaw(21, 8, kBarTrack, TextBack, TextBack);
    return;
  }

  // The bar works in 16 bits. Past 65535 examined files it holds the full
  // 16-bit count: the bar stays full and the percentage at 100.
  const uint16_t processed = static_cast<uint16_t>(std::min<uint32_t>(FilesProcessed, 0xFFFF));
  const uint16_t cells = static_cast<uint16_t>(processed / (FilesToProcess / kCells));
  uint32_t pct = (uint32_t{processed} * 100u) / FilesToProcess;
  if (pct == 99 || pct > 100) pct = 100;

  WriteAtRaw(21, 8, kBarTrack, 7, 7);
  WriteAtRaw(21, 8, kBarFill.substr(0, std::min<size_t>(size_t{cells} + 1, kCells)), ColYellow, 7);

  // A mark at cell 0 or beyond 38 has no cell on the bar and is dropped.
  if (int64_t{InfectedCount} > int64_t{LastInfected} && cells >= 1 && cells <= kCells) {
    ProgressMarks[cells] = true;
  }
  for (int i = 1; i <= kCells; ++i) {
    if (ProgressMarks[static_cast<size_t>(i)]) {
      DirectAttr(1, 8, static_cast<uint8_t>(20 + i), static_cast<uint8_t>(ColLightRed + 16 * 7));
    }
  }
  LastInfected = static_cast<int32_t>(std::min<uint32_t>(InfectedCount, INT32_MAX));

  WriteCentredAt(9, std::to_string(pct) + "%", 15, TextBack);
  DrawShadow(ColBlack, 21, 8, 56, 7);
}

}  // namespace kestrum
