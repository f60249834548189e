// The colour scheme: a colour column, and a monochrome column in which blue,
// dark grey and black are 0, the plain colours 7 and the light ones 15.
#include "ui/kit_calls.h"
#include "ui/screen_setup.h"

namespace kestrum {

void SetColourScheme() {
  SetColourColumn(VideoMode() == 7);
}

void SetColourColumn(bool mono) {
  auto pick = [mono](uint8_t colour, uint8_t monochrome) { return mono ? monochrome : colour; };
  TextFore = pick(7, 7);
  TextBack = pick(1, 0);
  ColRed = pick(4, 7);
  ColBlue = pick(1, 0);
  ColGreen = pick(2, 7);
  ColYellow = pick(14, 15);
  ColCyan = pick(3, 7);
  ColMagenta = pick(5, 7);
  ColBrown = pick(6, 7);
  ColLightGray = pick(7, 7);
  ColDarkGray = pick(8, 0);
  ColLightBlue = pick(9, 15);
  ColLightRed = pick(12, 15);
  ColLightGreen = pick(10, 15);
  ColLightCyan = pick(11, 15);
  ColLightMagenta = pick(13, 15);
  ColWhite = pick(15, 15);
  ColBlack = pick(0, 0);
  WorkFore = pick(15, 7);
  WorkBack = pick(1, 0);
  HintFore = pick(11, 15);
}

}  // namespace kestrum
