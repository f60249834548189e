#include "machine/video/video.h"

#include <time.h>

#include <chrono>
#include <iostream>
#include <optional>

#include "machine/core/cp437.h"
#include "machine/core/error_line.h"
#include "machine/core/host_error.h"
#include "machine/core/memory.h"
#include "machine/core/registers.h"
#include "machine/video/cast_recorder.h"
#include "machine/video/screen_files.h"
#include "machine/video/screen_png.h"

namespace machine {

namespace {

// The screen's text without the blanks at the ends of its rows and the empty
// rows at its bottom.
std::string LeftOnScreen(const std::string& screenText) {
  std::string out;
  size_t keep = 0;  // length of out up to the last row with text
  size_t start = 0;
  while (start < screenText.size()) {
    size_t end = screenText.find('\n', start);
    if (end == std::string::npos) end = screenText.size();
    std::string row = screenText.substr(start, end - start);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    out += row;
    out += '\n';
    if (!row.empty()) keep = out.size();
    start = end + 1;
  }
  out.resize(keep);
  return out;
}

// BIOS data area fields of the video BIOS.
constexpr uint16_t kBdaMode = 0x49, kBdaColumns = 0x4A, kBdaPageSize = 0x4C;
constexpr uint16_t kBdaCursorPos = 0x50, kBdaCursorType = 0x60, kBdaPage = 0x62;
constexpr uint16_t kBdaCrtcPort = 0x63, kBdaRowsLess1 = 0x84;

// The scan writes the screen thousands of times a second; the terminal sees
// at most this many frames, and always one when the program starts to wait.
constexpr auto kFrameInterval = std::chrono::milliseconds(33);

// The frames' clock: coarse (a few milliseconds) but read in a few
// nanoseconds, as every console write of the program asks it whether a
// frame is due.
std::chrono::nanoseconds FrameClock() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

struct Video::Impl {
  Impl(Memory& m, VideoOptions o) : memory(m), options(std::move(o)) {}
  Memory& memory;
  VideoOptions options;
  std::unique_ptr<Presenter> presenter;
  bool terminal = false;
  std::chrono::nanoseconds nextFrame{};  // on FrameClock
  std::optional<ScreenLog> log;
  std::optional<CastRecorder> cast;
  std::chrono::nanoseconds nextCastFrame{};
  bool finished = false;
  std::string finishError;

  Memory& bda() { return memory; }
  uint64_t NowMs() const {
    if (options.clockMs) return options.clockMs();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
};

Video::Video(Memory& memory, VideoOptions options, std::unique_ptr<Presenter> presenter)
    : impl_(std::make_unique<Impl>(memory, std::move(options))) {
  Memory& mem = memory;
  const bool mono = Mode() == 7;
  mem.Poke(Memory::kBdaSegment, kBdaMode, Mode());
  mem.PokeW(Memory::kBdaSegment, kBdaColumns, kColumns);
  mem.PokeW(Memory::kBdaSegment, kBdaPageSize, 4096);
  mem.PokeW(Memory::kBdaSegment, kBdaCursorPos, 0);
  mem.Poke(Memory::kBdaSegment, kBdaPage, 0);
  mem.PokeW(Memory::kBdaSegment, kBdaCrtcPort, mono ? 0x3B4 : 0x3D4);
  mem.Poke(Memory::kBdaSegment, kBdaRowsLess1, kRows - 1);
  SetCursorShape(mono ? 0x0B : 0x06, mono ? 0x0C : 0x07);
  // The screen DOS leaves behind: blank, light grey on black.
  uint8_t* cells = Cells();
  for (int i = 0; i < kColumns * kRows; ++i) {
    cells[i * 2] = ' ';
    cells[i * 2 + 1] = 0x07;
  }

  impl_->presenter = std::move(presenter);
  impl_->terminal = impl_->options.terminal;
  if (!impl_->options.screenLogFile.empty()) impl_->log.emplace(impl_->options.screenLogFile);
  if (!impl_->options.recordFile.empty()) {
    const auto unixTime = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    impl_->cast.emplace(impl_->NowMs(), static_cast<int64_t>(unixTime));
  }
}

Video::~Video() {
  // A machine that failed half-way through its construction still gives the
  // terminal back.
  if (impl_->presenter) impl_->presenter->Stop();
}

uint8_t Video::Mode() const {
  return impl_->options.mode;
}
uint16_t Video::BaseSegment() const {
  return Mode() == 7 ? 0xB000 : 0xB800;
}
uint8_t* Video::Cells() {
  return impl_->memory.Data() + Memory::Linear(BaseSegment(), 0);
}
const uint8_t* Video::Cells() const {
  return impl_->memory.Data() + Memory::Linear(BaseSegment(), 0);
}

void Video::SetCursorPosition(int column, int row) {
  const uint16_t value = Registers::Join(static_cast<uint8_t>(row), static_cast<uint8_t>(column));
  impl_->bda().PokeW(Memory::kBdaSegment, kBdaCursorPos, value);
}

void Video::GetCursorPosition(int& column, int& row) const {
  const uint16_t value = impl_->memory.PeekW(Memory::kBdaSegment, kBdaCursorPos);
  column = value & 0xFF;
  row = value >> 8;
}

void Video::SetCursorShape(uint8_t startLine, uint8_t endLine) {
  impl_->bda().PokeW(Memory::kBdaSegment, kBdaCursorType, Registers::Join(startLine, endLine));
}

void Video::GetCursorShape(uint8_t& startLine, uint8_t& endLine) const {
  const uint16_t value = impl_->memory.PeekW(Memory::kBdaSegment, kBdaCursorType);
  startLine = static_cast<uint8_t>(value >> 8);
  endLine = static_cast<uint8_t>(value & 0xFF);
}

CursorState Video::Cursor() const {
  CursorState state;
  GetCursorPosition(state.column, state.row);
  uint8_t start = 0, end = 0;
  GetCursorShape(start, end);
  // Bit 5 of the start line switches the cursor off; so does a start line
  // below the end line (the program's own way, 0Fh/00h).
  state.visible = start < 0x20 && start <= end && state.column < kColumns && state.row < kRows;
  return state;
}

void Video::Tick() {
  if (impl_->terminal && FrameClock() >= impl_->nextFrame) Refresh();
  // The recording takes frames at the terminal's rate, also headless.
  if (impl_->cast && !impl_->finished) {
    const auto now = FrameClock();
    if (now >= impl_->nextCastFrame) {
      impl_->nextCastFrame = now + kFrameInterval;
      impl_->cast->Frame(Cells(), Cursor(), impl_->NowMs());
    }
  }
}

void Video::Refresh() {
  if (!impl_->terminal || impl_->finished) return;
  impl_->nextFrame = FrameClock() + kFrameInterval;
  impl_->presenter->Present(Cells(), Cursor());
}

void Video::OnWait() {
  if (impl_->finished) return;
  Refresh();
  if (impl_->log) impl_->log->Snapshot(ScreenText());
  if (impl_->cast) impl_->cast->Frame(Cells(), Cursor(), impl_->NowMs());
}

void Video::OnTimedWait(uint32_t milliseconds) {
  if (impl_->finished) return;
  if (milliseconds >= static_cast<uint32_t>(kFrameInterval.count()) ||
      FrameClock() >= impl_->nextFrame) {
    Refresh();
  }
  if (impl_->log) impl_->log->Snapshot(ScreenText());
  if (impl_->cast) impl_->cast->Frame(Cells(), Cursor(), impl_->NowMs());
}

void Video::ConsoleLineFinished(const std::string& line) {
  std::string text = cp437::ToUtf8(line);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  impl_->presenter->ConsoleLine(text);
}

std::string Video::ScreenText() const {
  return ScreenTextOf(Cells());
}

void Video::Bell() {
  impl_->presenter->Bell();
}
bool Video::Terminal() const {
  return impl_->terminal;
}
bool Video::Interactive() const {
  return impl_->presenter->Interactive();
}
bool Video::Showing() const {
  return impl_->presenter->Showing();
}

void Video::Finish() {
  if (impl_->finished) return;
  impl_->finished = true;
  if (impl_->cast) impl_->cast->Frame(Cells(), Cursor(), impl_->NowMs());
  // The terminal is given back first, so that any message below is readable.
  try {
    if (impl_->terminal && impl_->presenter->Interactive()) {
      impl_->presenter->Present(Cells(), Cursor());
    }
  } catch (const std::exception&) {
    // A terminal that went away cannot show the last frame; the files still follow.
  }
  const bool tookTerminal = impl_->terminal && impl_->presenter->Interactive();
  impl_->presenter->Stop();
  // On DOS the last screen stays when a program ends; the terminal's own
  // screen comes back instead, so the last frame is printed onto it as text.
  if (tookTerminal) std::cout << LeftOnScreen(ScreenText()) << std::flush;
  auto attempt = [this](auto&& step) {
    try {
      step();
    } catch (const std::exception& e) {
      if (impl_->finishError.empty()) impl_->finishError = e.what();
      std::cerr << "kestrum: " << ErrorLine(e.what()) << '\n';
    }
  };
  const VideoOptions& config = impl_->options;
  if (const std::string lost = impl_->presenter->LostOutput(); !lost.empty()) {
    attempt([&] { throw HostError(host_status::kIoError, lost); });
  }
  attempt([&] {
    if (impl_->log) impl_->log->Snapshot(ScreenText(), true);
  });
  attempt([&] {
    if (!config.screenFile.empty()) WriteFileWhole(config.screenFile, ScreenText());
  });
  attempt([&] {
    if (!config.screenAttrsFile.empty()) {
      WriteFileWhole(config.screenAttrsFile, ScreenAttrsOf(Cells()));
    }
  });
  attempt([&] {
    if (!config.screenshotFile.empty()) WriteFileWhole(config.screenshotFile, ScreenPng(Cells()));
  });
  attempt([&] {
    if (impl_->cast) WriteFileWhole(config.recordFile, impl_->cast->Text());
  });
}

const std::string& Video::FinishError() const {
  return impl_->finishError;
}

}  // namespace machine
