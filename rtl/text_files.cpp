// Text files: whole lines ended by CR LF, 1Ah as the end of the file.
#include <algorithm>
#include <array>

#include "rtl/dos_access.h"
#include "rtl/files.h"

namespace kestrum::rtl {

using detail::Failed;
using detail::TheDos;

namespace {

// This code and the next are for a file that is open, but in the other direction.
constexpr uint16_t kNotOpenForInput = 104;
constexpr uint16_t kNotOpenForOutput = 105;
constexpr uint8_t kEndOfFile = 0x1A;
constexpr uint16_t kReadChunk = 4096;

// Openness is tested first, so a closed file records 103 whichever direction was wanted.
bool Usable(const TextFile& f, bool forWriting) {
  if (!f.open) {
    SetIoResult(io_code::kFileNotOpen);
    return false;
  }
  if (f.writing != forWriting) {
    SetIoResult(forWriting ? kNotOpenForOutput : kNotOpenForInput);
    return false;
  }
  return true;
}

// Needed after each opening: Close leaves eof as it was, and a set eof would keep PeekByte from
// reading the new file.
void StartReading(TextFile& f) {
  f.writing = false;
  f.readBuffer.clear();
  f.readPos = 0;
  f.eof = false;
}

// The next byte without taking it; -1 when the file's bytes are used up.
int PeekByte(TextFile& f) {
  // Refills only when the buffer is used up, so DOS's own file position usually runs ahead of
  // readPos.
  if (f.readPos >= f.readBuffer.size() && !f.eof) {
    f.readBuffer.resize(kReadChunk);
    f.readPos = 0;
    uint16_t got = 0;
    const bool failed = Failed(
        TheDos().Read(f.handle, reinterpret_cast<uint8_t*>(f.readBuffer.data()), kReadChunk, got));
    // Cut to the bytes really read, or the filler from the resize would pass for text.
    f.readBuffer.resize(failed ? 0 : got);
    // A failed read also ends the file, so loops on Eof stop; the error itself waits in the I/O
    // result.
    if (failed || got == 0) f.eof = true;
  }
  if (f.readPos >= f.readBuffer.size()) return -1;
  // The unsigned cast keeps byte FFh at 255, apart from the -1 that means the end.
  return static_cast<uint8_t>(f.readBuffer[f.readPos]);
}

bool Open(TextFile& f, uint8_t mode) {
  return detail::Reopen(
      f, [&f, mode](uint16_t& handle) { return TheDos().Open(f.name, mode, handle); });
}

// Cuts the file back to `start`: a line that did not fit is taken out whole,
// so that the file only ever holds whole lines.
void UndoPartialLine(TextFile& f, uint32_t start) {
  uint32_t at = 0;
  uint16_t none = 0;
  // The cut happens only when the seek worked, since it falls at the current position. Failures
  // are not recorded: the write's own error is already pending.
  if (TheDos().Seek(f.handle, static_cast<int32_t>(start), machine::SeekOrigin::kStart, at) == 0) {
    TheDos().Write(f.handle, nullptr, 0, none);
  }
}

}  // namespace

void Assign(TextFile& f, const std::string& name) {
  f = TextFile{};
  f.name = name;
}

void Reset(TextFile& f) {
  if (!Open(f, machine::open_mode::kRead)) return;
  StartReading(f);
}

void Rewrite(TextFile& f) {
  if (detail::Reopen(f, [&f](uint16_t& handle) { return TheDos().Create(f.name, 0, handle); }))
    f.writing = true;
}

void Append(TextFile& f) {
  // Read access is needed too, because the tail is examined before anything is written.
  if (!Open(f, machine::open_mode::kReadWrite)) return;
  f.writing = true;
  machine::Dos& dos = TheDos();
  // An end-of-file mark in the last block is overwritten, so that the new
  // lines are not hidden behind it.
  uint32_t size = 0, pos = 0;
  if (Failed(dos.Seek(f.handle, 0, machine::SeekOrigin::kEnd, size))) return;
  // A file of 1000 bytes is examined from 872, one of 50 bytes from 0.
  const uint32_t tailStart = size - std::min<uint32_t>(size, 128);
  std::array<uint8_t, 128> tail{};
  uint16_t got = 0;
  if (Failed(dos.Seek(f.handle, static_cast<int32_t>(tailStart), machine::SeekOrigin::kStart, pos)))
    return;
  if (Failed(dos.Read(f.handle, tail.data(), static_cast<uint16_t>(size - tailStart), got))) return;
  const auto mark = std::find(tail.begin(), tail.begin() + got, kEndOfFile);
  if (mark != tail.begin() + got) {
    // A mark at index 100 of a tail starting at 872 gives position 972.
    const auto at = static_cast<int32_t>(tailStart + static_cast<uint32_t>(mark - tail.begin()));
    if (Failed(dos.Seek(f.handle, at, machine::SeekOrigin::kStart, pos))) return;
    uint16_t put = 0;
    // The empty write drops the mark and all that follows, leaving the position at the new end.
    Failed(dos.Write(f.handle, nullptr, 0, put));
  } else {
    Failed(dos.Seek(f.handle, 0, machine::SeekOrigin::kEnd, pos));
  }
}

void Close(TextFile& f) {
  if (!f.open) {
    SetIoResult(io_code::kFileNotOpen);
    return;
  }
  // The state is cleared before DOS is asked, so the file counts as closed even when that call
  // fails.
  f.open = false;
  f.writing = false;
  f.readBuffer.clear();
  f.readPos = 0;
  Failed(TheDos().Close(f.handle));
  f.handle = 0;
}

void WriteLine(TextFile& f, const std::string& text) {
  if (!Usable(f, true)) return;
  // The line end is joined to the text so that both are taken back together if the disk fills up.
  const std::string line = text + "\r\n";
  uint32_t start = 0;
  if (Failed(TheDos().Seek(f.handle, 0, machine::SeekOrigin::kCurrent, start))) return;
  size_t done = 0;
  while (done < line.size()) {
    const auto chunk = static_cast<uint16_t>(std::min<size_t>(line.size() - done, 0xFFF0));
    uint16_t put = 0;
    if (Failed(TheDos().Write(f.handle, reinterpret_cast<const uint8_t*>(line.data() + done), chunk,
                              put))) {
      // Cuts only when part of this line may have reached the file; otherwise there is nothing to
      // take back.
      if (done + put > 0) UndoPartialLine(f, start);
      return;
    }
    done += put;
    if (put < chunk) {
      SetIoResult(io_code::kDiskFull);
      if (done > 0) UndoPartialLine(f, start);
      return;
    }
  }
}

// Returns an empty string for an empty line and at the end alike; Eof tells them apart.
std::string ReadLine(TextFile& f, size_t maxLength) {
  std::string line;
  if (!Usable(f, false)) return line;
  for (;;) {
    const int c = PeekByte(f);
    // The 1Ah is not taken, so later calls of ReadLine and Eof stop at it too.
    if (c < 0 || c == kEndOfFile) break;
    ++f.readPos;
    if (c == '\r') {
      // CR LF, a lone CR and a lone LF each end a line. PeekByte refills when needed, so a pair
      // split between two chunks is still one line end.
      if (PeekByte(f) == '\n') ++f.readPos;
      break;
    }
    if (c == '\n') break;
    // With maxLength 4, "abcdef" gives "abcd", and the next call starts on the next line.
    if (line.size() < maxLength) line += static_cast<char>(c);
  }
  return line;
}

// May read a chunk to find out, so a read error can become pending here. Closed files and files
// being written give true, which ends a reading loop.
bool Eof(TextFile& f) {
  if (!f.open) {
    SetIoResult(io_code::kFileNotOpen);
    return true;
  }
  if (f.writing) return true;
  const int c = PeekByte(f);
  return c < 0 || c == kEndOfFile;
}

}  // namespace kestrum::rtl
