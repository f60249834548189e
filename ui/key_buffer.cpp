// The BIOS keyboard buffer as the program found it, handed back at exit, and
// the Ctrl-Break handler that only beeps.
#include <vector>

#include "rtl/dos_calls.h"
#include "ui/input.h"
#include "ui/screen_setup.h"

namespace kestrum {

namespace {
constexpr uint16_t kBiosData = 0x0040;
constexpr uint16_t kHead = 0x1A, kTail = 0x1C, kBufferStart = 0x80, kBufferEnd = 0x82;

struct KeyBufferCopy {
  uint16_t start = 0;  // offset of the buffer in the BIOS data segment at save time
  uint8_t length = 0;
  std::vector<uint8_t> bytes;
  uint16_t tail = 0, head = 0;
  bool saved = false;
};
KeyBufferCopy SavedKeys;
}  // namespace

void SaveKeyBuffer() {
  const uint16_t start = rtl::MemW(kBiosData, kBufferStart);
  SavedKeys.start = start;
  SavedKeys.length = static_cast<uint8_t>(rtl::MemW(kBiosData, kBufferEnd) - start);
  SavedKeys.bytes.resize(SavedKeys.length);
  for (uint16_t i = 0; i < SavedKeys.length; ++i) {
    SavedKeys.bytes[i] = rtl::Mem(kBiosData, static_cast<uint16_t>(start + i));
  }
  SavedKeys.tail = rtl::MemW(kBiosData, kTail);
  SavedKeys.head = rtl::MemW(kBiosData, kHead);
  SavedKeys.saved = true;
}

// Keys typed ahead before the start go back to DOS; keys typed during the
// run and never read are dropped with the buffer's state of that moment.
void RestoreKeyBuffer() {
  if (!SavedKeys.saved) return;
  const uint16_t start = SavedKeys.start;
  for (uint16_t i = 0; i < SavedKeys.length; ++i) {
    rtl::SetMem(kBiosData, static_cast<uint16_t>(start + i), SavedKeys.bytes[i]);
  }
  rtl::SetMemW(kBiosData, kTail, SavedKeys.tail);
  rtl::SetMemW(kBiosData, kHead, SavedKeys.head);
  SavedKeys = {};
}

void BreakBeep() {
  TwoToneBeep();
}

void ResetKeyBufferState() {
  SavedKeys = {};
}

}  // namespace kestrum
