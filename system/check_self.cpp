// The program file compared with the header it was shipped with, and put back
// into its shipped form when foreign code has attached itself.
#include <string>

#include "rtl/dos_calls.h"
#include "rtl/files.h"
#include "rtl/halt.h"
#include "rtl/io_result.h"
#include "system/self_integrity.h"
#include "system/self_integrity_files.h"
#include "ui/input.h"
#include "ui/kit_calls.h"
#include "ui/screen_setup.h"
#include "ui/windows.h"

namespace kestrum {

namespace {

bool HeaderIntact() {
  for (size_t i = 1; i <= 14; ++i) {
    if (ExpectedHeader[i] != ProgHeader[i]) return false;
  }
  return true;
}

void WriteProgHeader() {
  const std::array<uint8_t, 28> bytes = self_integrity::HeaderBytes(ProgHeader);
  rtl::Seek(ProgFile, 0);
  rtl::BlockWrite(ProgFile, bytes.data(), bytes.size());
}

void TakeShippedHeader() {
  for (size_t i = 1; i <= 14; ++i) ProgHeader[i] = ExpectedHeader[i];
}

// The start-up sets the text colours to 0 on 0 before the program's screen
// exists, and the plain centred lines take those colours: the size line and
// "Press any key..." would be black on black. While the check reports, a
// colour the same as its background is replaced by light grey (black on a
// light grey background); the start-up's colours come back afterwards.
class ReadableText {
 public:
  ReadableText() : fore_(TextFore) {
    if (TextFore == TextBack) TextFore = TextBack == ColLightGray ? ColBlack : ColLightGray;
  }
  ~ReadableText() { TextFore = fore_; }
  ReadableText(const ReadableText&) = delete;
  ReadableText& operator=(const ReadableText&) = delete;

 private:
  uint8_t fore_;
};

// Steps 8.1 to 8.5: returns whether one of the two layouts was recognised
// (and the file restored).
bool TryRestore() {
  rtl::Assign(ProgFile, ProgFileName);
  if (!self_integrity::OpenWithMode(ProgFile, rtl::kOpenReadWrite)) {
    rtl::IoResult();
    return false;
  }
  const uint32_t stamp = rtl::GetFTime(ProgFile);
  const int64_t imageWord = int64_t{ExpectedHeader[5]} * 16 + 1;
  const int64_t foreign = int64_t{ActualSize} - ExpectedSize;
  bool recognised = false;
  uint16_t word = 0;
  const bool inPlace =
      self_integrity::ReadWordAt(ProgFile, imageWord, word) && word == ExpectedHeader[15];
  if (inPlace || ForceRestore) {
    // The shipped load image starts where it did: foreign code sits at the end.
    recognised = true;
    if (ActualSize > ExpectedSize) SaveForeignCode(true);
    if (ExpectedHeader[1] != 0) TakeShippedHeader();
    WriteProgHeader();
    // Cut, never extended: a file shorter than shipped keeps its length.
    if (ActualSize > ExpectedSize) {
      rtl::Seek(ProgFile, static_cast<uint32_t>(ExpectedSize));
      rtl::Truncate(ProgFile);
    }
  } else if (foreign > 0 && self_integrity::ReadWordAt(ProgFile, foreign + imageWord, word) &&
             word == ExpectedHeader[15]) {
    // The shipped file follows the foreign code put in front of it.
    recognised = true;
    SaveForeignCode(false);
    MoveFileBack();
    TakeShippedHeader();
    WriteProgHeader();
  }
  // The stamp is kept at close, after every write.
  rtl::SetFTime(ProgFile, stamp);
  rtl::Close(ProgFile);
  rtl::IoResult();
  return recognised;
}

}  // namespace

void CheckSelf(bool HaltAfter) {
  if (ForceRestoreAsked()) {
    HaltAfter = true;
    ProgFileOpened = true;
    ForceRestore = true;
  }
  if (!ProgFileOpened && !ForceRestore) return;
  if (HeaderIntact() && !ForceRestore) return;

  SoundFall();
  if (ForceRestore) ExpectedSize = ActualSize;
  const ReadableText readable;
  ConsoleWriteLine();
  WriteCentredLine("Size changed by " + std::to_string(int64_t{ActualSize} - ExpectedSize) +
                   " bytes!");

  BareName = self_integrity::BareNameOf(ProgPath);
  const std::string original = ProgPath.empty() ? std::string() : rtl::FExpand(ProgPath);
  bool restored = false;
  {
    ProgFileName = self_integrity::HideExtension(original);
    self_integrity::NameGuard guard(ProgFileName, original);
    const bool attempt = (ActualSize >= ExpectedSize && ActualSize != 0) ||
                         ExpectedHeader[1] != ProgHeader[1] || ForceRestore;
    if (attempt) restored = TryRestore();
  }

  if (ActualSize > ExpectedSize) {
    AbnormalEnd = true;
    if (restored) {
      WriteCentredLineBright("The file was self restored!");
      WriteCentredLine("Rebooting after restoration is recommended!");
      WriteCentredLineBright("VIR-CODE file generated. Check with HALDOR!");
    } else {
      // The file grew, but the shipped image was found neither in place nor
      // behind the foreign code: nothing was cut and no VIR-CODE was written.
      WriteCentredLineBright("The program was corrupted. Replace from backup!");
    }
    WriteCentredLine("Press any key...");
    WaitForKey();
    if (HaltAfter) rtl::Halt(1);
    return;
  }

  WriteCentredLineBright(ForceRestore ? "The file was self restored!"
                                      : "The program was corrupted. Replace from backup!");
  WriteCentredLine("Press any key...");
  WaitForKey();
  if (ScanMemoryForVirus()) return;
  if (HaltAfter) rtl::Halt(2);
}

}  // namespace kestrum
