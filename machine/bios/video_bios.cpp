#include "machine/bios/video_bios.h"

#include "machine/core/interrupts.h"
#include "machine/core/memory.h"
#include "machine/video/video.h"

namespace machine {

namespace {

// Cursor positions of the eight text pages: column in the low byte, row in
// the high byte, as the BIOS keeps them in its data area.
constexpr uint16_t kCursorPositions = 0x50;

void SetCursorShape(Video& video, Registers& r) {
  video.SetCursorShape(r.ch(), r.cl());
}

void SetCursorPosition(Memory& memory, Video& video, Registers& r) {
  const uint8_t page = r.bh() & 7;
  if (page == 0) {
    video.SetCursorPosition(r.dl(), r.dh());
  } else {
    // Pages other than 0 are never shown; their cursors are only remembered.
    memory.PokeW(Memory::kBdaSegment, static_cast<uint16_t>(kCursorPositions + page * 2), r.dx);
  }
}

void ReadCursor(Memory& memory, Video& video, Registers& r) {
  const uint8_t page = r.bh() & 7;
  uint8_t start = 0, end = 0;
  video.GetCursorShape(start, end);
  r.set_ch(start);
  r.set_cl(end);
  if (page == 0) {
    int column = 0, row = 0;
    video.GetCursorPosition(column, row);
    r.set_dh(static_cast<uint8_t>(row));
    r.set_dl(static_cast<uint8_t>(column));
  } else {
    r.dx = memory.PeekW(Memory::kBdaSegment, static_cast<uint16_t>(kCursorPositions + page * 2));
  }
}

void ReadMode(Video& video, Registers& r) {
  r.set_al(video.Mode());
  r.set_ah(Video::kColumns);
  r.set_bh(0);
}

}  // namespace

void InstallVideoBios(Interrupts& interrupts, Memory& memory, Video& video) {
  interrupts.Install(0x10, [&memory, &video](Registers& r) {
    switch (r.ah()) {
      case 0x01:
        SetCursorShape(video, r);
        break;
      case 0x02:
        SetCursorPosition(memory, video, r);
        break;
      case 0x03:
        ReadCursor(memory, video, r);
        break;
      case 0x0F:
        ReadMode(video, r);
        break;
      default:
        break;  // other functions are not used by the program: registers unchanged
    }
  });
}

}  // namespace machine
