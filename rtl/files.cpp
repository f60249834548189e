// Files of bytes (record size 1) over DOS handles.
#include "rtl/files.h"

#include <algorithm>

#include "rtl/dos_access.h"

namespace kestrum::rtl {

using detail::Failed;
using detail::Reopen;
using detail::TheDos;

namespace {

// The guard at the head of the operations below: a closed file records 103 and DOS is not called.
bool NotOpen(const File& f) {
  if (f.open) return false;
  SetIoResult(io_code::kFileNotOpen);
  return true;
}

}  // namespace

// Only forgets the handle, so a file that is still open has to go through Close first.
void Assign(File& f, const std::string& name) {
  f.name = name;
  f.handle = 0;
  f.open = false;
}

void Reset(File& f) {
  // FileOpenMode is read at this moment; changing it later does not affect a file already open.
  Reopen(f, [&f](uint16_t& handle) { return TheDos().Open(f.name, FileOpenMode, handle); });
}

void Rewrite(File& f) {
  Reopen(f, [&f](uint16_t& handle) { return TheDos().Create(f.name, 0, handle); });
}

void Close(File& f) {
  if (NotOpen(f)) return;
  // Marked closed before DOS is asked, so even after a failing close a second Close records 103
  // and does not use the old handle again.
  f.open = false;
  Failed(TheDos().Close(f.handle));
  f.handle = 0;
}

uint32_t BlockRead(File& f, void* buffer, uint32_t count) {
  if (NotOpen(f)) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t total = 0;
  while (total < count) {
    // DOS counts bytes in 16 bits, so a long transfer goes in pieces: 100000 bytes are read as
    // 65520 and then 34480.
    const auto chunk = static_cast<uint16_t>(std::min<uint32_t>(count - total, 0xFFF0));
    uint16_t got = 0;
    // Bytes from earlier pieces still count in the returned total.
    if (Failed(TheDos().Read(f.handle, out + total, chunk, got))) break;
    total += got;
    if (got < chunk) break;  // end of the file
  }
  return total;
}

uint32_t BlockWrite(File& f, const void* buffer, uint32_t count) {
  if (NotOpen(f)) return 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  uint32_t total = 0;
  while (total < count) {
    const auto chunk = static_cast<uint16_t>(std::min<uint32_t>(count - total, 0xFFF0));
    uint16_t put = 0;
    if (Failed(TheDos().Write(f.handle, in + total, chunk, put))) break;
    total += put;
    // DOS reports a full disk as a short count without an error, so the code is set here; the
    // bytes that did fit are counted.
    if (put < chunk) {
      SetIoResult(io_code::kDiskFull);
      break;
    }
  }
  return total;
}

void Seek(File& f, uint32_t position) {
  if (NotOpen(f)) return;
  uint32_t now = 0;
  Failed(TheDos().Seek(f.handle, static_cast<int32_t>(position), machine::SeekOrigin::kStart, now));
}

uint32_t FilePos(File& f) {
  if (NotOpen(f)) return 0;
  uint32_t now = 0;
  // Moving by 0 from the current position changes nothing but reports where the file stands.
  if (Failed(TheDos().Seek(f.handle, 0, machine::SeekOrigin::kCurrent, now))) return 0;
  return now;
}

// Learns the size by seeking to the end, then returns to the saved position. If only that return
// fails, the size is still given and the failure is pending.
int32_t FileSize(File& f) {
  if (NotOpen(f)) return -1;
  machine::Dos& dos = TheDos();
  uint32_t here = 0, end = 0;
  if (Failed(dos.Seek(f.handle, 0, machine::SeekOrigin::kCurrent, here))) return -1;
  if (Failed(dos.Seek(f.handle, 0, machine::SeekOrigin::kEnd, end))) return -1;
  Failed(dos.Seek(f.handle, static_cast<int32_t>(here), machine::SeekOrigin::kStart, here));
  return static_cast<int32_t>(end);
}

void Truncate(File& f) {
  if (NotOpen(f)) return;
  uint16_t put = 0;
  // In DOS a write of zero bytes sets the file's length to the current position.
  Failed(TheDos().Write(f.handle, nullptr, 0, put));
}

uint32_t GetFTime(File& f) {
  if (NotOpen(f)) return 0;
  uint16_t time = 0, date = 0;
  if (Failed(TheDos().GetFileTime(f.handle, time, date))) return 0;
  return (uint32_t{date} << 16) | time;
}

void SetFTime(File& f, uint32_t stamp) {
  if (NotOpen(f)) return;
  // Stamp 0x5A216000 splits into time 0x6000 and date 0x5A21, the reverse of GetFTime.
  Failed(TheDos().SetFileTime(f.handle, static_cast<uint16_t>(stamp & 0xFFFF),
                              static_cast<uint16_t>(stamp >> 16)));
}

}  // namespace kestrum::rtl
