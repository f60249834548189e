#include <array>
#include <cstdint>
#include <string>

#include "rtl/dos_calls.h"
#include "rtl/files.h"
#include "rtl/integration.h"
#include "rtl/io_result.h"
#include "system/environment.h"
#include "ui/input.h"
#include "ui/message_box.h"
#include "ui/screen_setup.h"

namespace kestrum {

namespace {

// The family's settings record: bytes 0-10 and 12-13 belong to other
// programs and travel unchanged; byte 11 is the accepted shortfall in KB; the
// version word at 14 is written as 0602h when this program creates the file.
using IniRecord = std::array<uint8_t, 16>;
constexpr size_t kThresholdOffset = 11;
constexpr uint32_t kRecordBytes = 16;
constexpr uint16_t kFamilyVersion = 0x0602;

IniRecord FreshRecord() {
  IniRecord rec{};
  rec[14] = kFamilyVersion & 0xFF;
  rec[15] = kFamilyVersion >> 8;
  return rec;
}

uint16_t BiosMemoryKb() {
  rtl::Registers regs;
  rtl::Intr(0x12, regs);
  return regs.ax;
}

// Writes the 16 bytes over the start of the existing file, without cutting it
// first, so that a write that fails leaves the old record in place. With
// `cut`, a file that took the whole record ends right after it.
uint32_t WriteInPlace(const IniRecord& rec, bool cut = false) {
  rtl::SetFAttr(IniPath, 0);
  rtl::File f;
  rtl::Assign(f, IniPath);
  const uint8_t savedMode = rtl::FileOpenMode;
  rtl::FileOpenMode = rtl::kOpenWrite;
  rtl::Reset(f);
  rtl::FileOpenMode = savedMode;
  uint32_t written = 0;
  if (f.open) {
    written = rtl::BlockWrite(f, rec.data(), kRecordBytes);
    if (cut && written == kRecordBytes) rtl::Truncate(f);
    rtl::Close(f);
  }
  return written;
}

// Clears the accepted threshold in the file. An existing file is written in
// place and then cut after the record, which leaves it as a file made anew
// would be: if the write stores nothing, the old record stays and keeps its
// read-only attribute, and the next run tries again. A file this run created is made
// anew and removed when nothing could be stored in it.
void ClearStoredThreshold(bool existed, IniRecord& rec) {
  if (existed) {
    rec[kThresholdOffset] = 0;
    WriteInPlace(rec, true);
    rtl::SetFAttr(IniPath, machine::attr::kReadOnly);
  } else {
    rtl::SetFAttr(IniPath, 0);
    rtl::IoResult();
    rtl::File f;
    rtl::Assign(f, IniPath);
    rtl::Rewrite(f);
    if (rtl::IoResult() == 0) {
      rec = IniRecord{};
      const uint32_t written = rtl::BlockWrite(f, rec.data(), kRecordBytes);
      rtl::Close(f);
      if (written > 0) {
        rtl::SetFAttr(IniPath, machine::attr::kReadOnly);
      } else {
        rtl::Erase(IniPath);
      }
    }
  }
  rtl::IoResult();
}

}  // namespace

void CheckMemoryThreshold() {
  uint8_t memThreshold = 0;
  IniRecord rec{};
  bool existed = false;

  rtl::FileOpenMode = rtl::kOpenRead;
  rtl::File f;
  rtl::Assign(f, IniPath);
  rtl::IoResult();
  rtl::Reset(f);
  const uint16_t opened = rtl::IoResult();
  if (opened == rtl::io_code::kFileNotFound) {
    rtl::Rewrite(f);
    rec = FreshRecord();
    const uint32_t written = rtl::BlockWrite(f, rec.data(), kRecordBytes);
    rtl::Close(f);
    if (written == kRecordBytes) {
      rtl::SetFAttr(IniPath, machine::attr::kReadOnly);
    } else {
      // A full disk took the name but not the record: no empty settings file
      // is left behind for the family, and the next run creates it afresh.
      rtl::Erase(IniPath);
    }
  } else if (opened == 0) {
    existed = true;
    rtl::BlockRead(f, rec.data(), kRecordBytes);
    memThreshold = rec[kThresholdOffset];
    rtl::Close(f);
  }
  rtl::IoResult();
  rtl::FileOpenMode = StartFileMode;

  const uint16_t memKb = BiosMemoryKb();

  // The stored threshold no longer fits; it is cleared in the file, while
  // the value already taken stays in force for this run.
  if (memThreshold + memKb > 640) ClearStoredThreshold(existed, rec);

  const uint16_t memRem = memKb % 64;
  if (!HomeDir.empty() && UpCaseLetter(HomeDir[0]) == 'A') memThreshold = 1;
  if (memRem == 0 || 64 - memRem <= memThreshold) return;

  const int missingKb = 64 - memRem - memThreshold;
  TwoToneBeep();
  const uint16_t key = TimedMessage(
      std::to_string(missingKb) + " Kb are missing from DOS memory! Confirm new threshold [Y/N]?",
      9, ColLightRed, 14, 4, 5000);
  if (UpCaseLetter(static_cast<char>(key & 0xFF)) != 'Y') {
    rtl::NoteAlarm(rtl::Alarm::kMemoryWarningDeclined);
    AbnormalEnd = true;
    return;
  }
  rec[kThresholdOffset] = static_cast<uint8_t>(64 - memRem);
  WriteInPlace(rec);
  rtl::SetFAttr(IniPath, machine::attr::kReadOnly);
  rtl::IoResult();
}

}  // namespace kestrum
