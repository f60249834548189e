// Foreign code cut off the program file: saved to VIR-CODE, and the shipped
// file moved back over code that was put in front of it.
#include <algorithm>
#include <vector>

#include "rtl/dos_calls.h"
#include "rtl/files.h"
#include "rtl/io_result.h"
#include "system/self_integrity.h"
#include "system/self_integrity_files.h"

namespace kestrum {

namespace {
constexpr uint32_t kHeapNeeded = 14000;
constexpr uint32_t kCopyBuffer = 12000;
constexpr uint32_t kMoveBuffer = 4096;
}  // namespace

void SaveForeignCode(bool appended) {
  if (rtl::MaxAvail() < kHeapNeeded) return;
  rtl::File virCode;
  rtl::Assign(virCode, "\\VIR-CODE");
  rtl::Rewrite(virCode);
  // The program file is read through a handle of its own: the restore keeps
  // its read/write handle open around this copy.
  rtl::File source;
  rtl::Assign(source, ProgFileName);
  self_integrity::OpenWithMode(source, rtl::kOpenRead);
  std::vector<uint8_t> buffer(kCopyBuffer);
  if (virCode.open && source.open) {
    if (appended) {
      const uint32_t got = rtl::BlockRead(source, buffer.data(), 28);
      rtl::BlockWrite(virCode, buffer.data(), got);
      rtl::Seek(source, static_cast<uint32_t>(ExpectedSize));
    } else {
      rtl::Seek(source, 0);
    }
    // Foreign code longer than the buffer is copied in pieces, so that
    // VIR-CODE holds all of it.
    int64_t left = int64_t{ActualSize} - ExpectedSize;
    while (left > 0) {
      const uint32_t want = static_cast<uint32_t>(std::min<int64_t>(left, kCopyBuffer));
      const uint32_t got = rtl::BlockRead(source, buffer.data(), want);
      if (got == 0) break;
      if (rtl::BlockWrite(virCode, buffer.data(), got) != got) break;
      left -= got;
    }
  }
  if (virCode.open) rtl::Close(virCode);
  if (source.open) rtl::Close(source);
  rtl::IoResult();
}

void MoveFileBack() {
  const int64_t foreignLength = int64_t{ActualSize} - ExpectedSize;
  if (foreignLength <= 0) return;
  std::vector<uint8_t> buffer(kMoveBuffer);
  // Works on the restore's open handle; opened (and closed again) here only
  // when called on its own.
  const bool wasOpen = ProgFile.open;
  if (!wasOpen) {
    rtl::Assign(ProgFile, ProgFileName);
    if (!self_integrity::OpenWithMode(ProgFile, rtl::kOpenReadWrite)) {
      rtl::IoResult();
      return;
    }
  }
  int64_t position = 0;
  do {
    rtl::Seek(ProgFile, static_cast<uint32_t>(position + foreignLength));
    const uint32_t got = rtl::BlockRead(ProgFile, buffer.data(), kMoveBuffer);
    rtl::Seek(ProgFile, static_cast<uint32_t>(position));
    rtl::BlockWrite(ProgFile, buffer.data(), got);
    position += kMoveBuffer;
  } while (position + foreignLength < ActualSize);
  rtl::Seek(ProgFile, static_cast<uint32_t>(ExpectedSize));
  rtl::Truncate(ProgFile);
  if (!wasOpen) rtl::Close(ProgFile);
}

}  // namespace kestrum
