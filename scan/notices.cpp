// The banner and the three message helpers every part of the scan program uses.
#include "scan/initial_data.h"
#include "scan/program_body.h"
#include "ui/kit_calls.h"
#include "ui/message_box.h"
#include "ui/screen_setup.h"
#include "ui/windows.h"

namespace kestrum {

namespace {
// Inside the frame: its lines stand at columns 21 and 59, so a long site name
// is cut to what fits between them rather than drawn over the frame.
constexpr size_t kBannerWidth = 37;
}  // namespace

void ShowBanner() {
  DrawFrame(20, 1, 60, 6, ColLightRed, ColRed);
  DrawShadow(ColBlack, 21, 2, 58, 5);
  WriteCentredAt(2, "KESTRUM - Virus Scanner", ColYellow, ColRed);
  WriteCentredAt(3, "Corvantine AV & Disaster Recovery", ColYellow, ColRed);
  WriteCentredAt(4, "Written by the Corvantine Labs team", ColYellow, ColRed);
  std::string site = "Anonymous ftp: " + InstalledSite;
  if (site.size() > kBannerWidth) site.resize(kBannerWidth);
  WriteCentredAt(5, site, ColYellow, ColRed);
  TextFore = WorkFore;
  TextBack = WorkBack;
}

void ConsoleLine(const std::string& text) {
  ConsoleWriteLine(text);
}

uint16_t ShortNotice(const std::string& text) {
  return TimedMessage(text, 9, ColLightCyan, 15, ColCyan, 1500);
}

uint16_t LongNotice(const std::string& text) {
  return TimedMessage(text, 9, ColLightCyan, 15, ColCyan, 5000);
}

}  // namespace kestrum
