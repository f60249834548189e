// The build mode: the program writes the header values of its own file as
// the body of FillExpectedHeader, and ends.
#include <array>
#include <string>

#include "rtl/dos_calls.h"
#include "rtl/files.h"
#include "rtl/halt.h"
#include "rtl/io_result.h"
#include "system/self_integrity.h"
#include "system/self_integrity_files.h"

namespace kestrum {

void WriteHeaderSource() {
  std::array<uint16_t, 16> words{};  // 1 to 14 the header, 15 the load image's word
  ProgPath = self_integrity::FindProgramFile();
  if (!ProgPath.empty()) {
    rtl::Assign(ProgFile, ProgPath);
    if (self_integrity::OpenWithMode(ProgFile, rtl::kOpenRead)) {
      self_integrity::ReadHeaderWords(ProgFile, words);
      self_integrity::ReadWordAt(ProgFile, int64_t{words[5]} * 16 + 1, words[15]);
      rtl::Close(ProgFile);
    }
  }
  rtl::IoResult();

  if (rtl::ParamCount() < 1 || rtl::ParamStr(1) != BuildModeCode) return;
  rtl::TextFile text;
  rtl::Assign(text, HeaderSourceName);
  rtl::Rewrite(text);
  rtl::WriteLine(text, "procedure Z;");
  rtl::WriteLine(text, "begin");
  for (size_t i = 1; i <= 15; ++i) {
    rtl::WriteLine(text, "b[" + std::to_string(i) + "] := " + std::to_string(words[i]) + ";");
  }
  rtl::WriteLine(text, "end;");
  rtl::Close(text);
  rtl::IoResult();
  rtl::Halt(0);
}

}  // namespace kestrum
