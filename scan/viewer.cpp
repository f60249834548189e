// The full-screen, read-only pager over HALDOR.RPT: 21 lines a page.
#include <array>
#include <cstdint>
#include <string>

#include "rtl/files.h"
#include "rtl/io_result.h"
#include "scan/program_body.h"
#include "scan/program_state.h"
#include "scan/report.h"
#include "ui/input.h"
#include "ui/key_codes.h"
#include "ui/kit_calls.h"
#include "ui/screen_setup.h"
#include "ui/windows.h"

namespace kestrum {

namespace {

constexpr int kPageLines = 21;
// The text area is columns 4 to 77: a line is cut to its 74 columns so that
// each file line takes exactly one row of the page.
constexpr size_t kLineWidth = 74;

void Reopen(rtl::TextFile& f) {
  rtl::Close(f);
  rtl::Reset(f);
}

void DrawPage(rtl::TextFile& f, int top) {
  MoveCursor(1, 1);
  Reopen(f);
  std::array<std::string, kPageLines> lines;
  for (int i = 0; i < top && !rtl::Eof(f); ++i) rtl::ReadLine(f, kLineWidth);
  int read = 0;
  while (read < kPageLines && !rtl::Eof(f)) {
    lines[static_cast<size_t>(read)] = rtl::ReadLine(f, kLineWidth);
    ++read;
  }
  FillBox(4, 2, 77, 24, ' ', 15, ColMagenta);
  SetKitAttr(static_cast<uint8_t>(ColMagenta * 16 + ColWhite));
  for (int i = 0; i < read; ++i) {
    const std::string& line = lines[static_cast<size_t>(i)];
    // The console wraps as soon as the last column is written: a line of the
    // full width has ended its row already, and a line end would add a blank.
    if (line.size() == kLineWidth) {
      ConsoleWrite(line);
    } else {
      ConsoleLine(line);
    }
  }
}

}  // namespace

void ViewReport() {
  HidePointer();
  rtl::TextFile& f = ReportFile;
  rtl::Assign(f, ReportFileName());
  rtl::Reset(f);
  if (rtl::IoResult() != 0) {
    WaitForKey();
    return;
  }

  OpenWindow(ColMagenta, ColMagenta, 3, 2, 78, 24);
  FillBox(1, 1, 80, 1, '\xDF', ColLightMagenta, ColMagenta);
  FillBox(1, 25, 80, 25, '\xDC', ColLightMagenta, ColMagenta);
  SetKitWindow(4, 3, 77, 24);
  SetKitFore(ColWhite);

  // The title is cut to what row 1 can hold.
  std::string title = " " + rtl::ReadLine(f, 255) + " ";
  if (title.size() > 79) title.resize(79);
  WriteCentredAt(1, title, 14, ColMagenta);

  int lineCount = 1;
  while (!rtl::Eof(f)) {
    rtl::ReadLine(f, 255);
    ++lineCount;
  }
  int top = 0;
  int lastTop = -100;

  Reopen(f);
  if (rtl::Eof(f)) {
    WaitForKey();
    rtl::Close(f);
    rtl::IoResult();
    CloseWindows(1);
    return;
  }

  for (;;) {
    if (top != lastTop) {
      if (top < 0) top = 0;
      DrawPage(f, top);
      lastTop = top;
    }
    switch (GetKeyOrClick()) {
      case key::kHome:
        top = 0;
        break;
      case key::kEnd:
        top = lineCount > 20 ? lineCount - 21 : 0;
        break;
      case key::kPgUp:
        top = top >= 21 ? top - 20 : 0;
        break;
      case key::kPgDn:
        top = (top + 21 > lineCount - 22) ? lineCount - 21 : top + 20;
        break;
      case key::kUp:
        if (top > 0) --top;
        break;
      case key::kDown:
        if (lineCount - 21 > top) ++top;
        break;
      case key::kEsc:
      case key::kEnter:
        rtl::Close(f);
        rtl::IoResult();
        CloseWindows(1);
        return;
      default:
        break;
    }
  }
}

}  // namespace kestrum
