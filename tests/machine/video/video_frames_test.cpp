// When the terminal gets a frame: at once for every wait for a key and every
// timed wait of a frame or more, and for a shorter timed wait no later than
// the tick after a frame interval; the frame drawn is always the live cells.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "machine/core/memory.h"
#include "machine/video/video.h"

namespace {

constexpr size_t kCellBytes = 80 * 25 * 2;

class RecordingPresenter : public machine::Presenter {
 public:
  struct Seen {
    int frames = 0;
    std::array<uint8_t, kCellBytes> last{};
  };
  explicit RecordingPresenter(Seen& seen) : seen_(seen) {}
  void Present(const uint8_t* cells, const machine::CursorState&) override {
    ++seen_.frames;
    std::memcpy(seen_.last.data(), cells, kCellBytes);
  }
  void ConsoleLine(const std::string&) override {}
  void Bell() override {}
  bool Showing() const override { return true; }
  bool Interactive() const override { return true; }
  void Stop() override {}

 private:
  Seen& seen_;
};

machine::VideoOptions TerminalOptions() {
  machine::VideoOptions options;
  options.terminal = true;
  return options;
}

struct Fixture {
  machine::Memory memory;
  RecordingPresenter::Seen seen;
  machine::Video video{memory, TerminalOptions(), std::make_unique<RecordingPresenter>(seen)};

  void Change(uint8_t ch) { video.Cells()[0] = ch; }
  bool Drawn() const { return std::memcmp(seen.last.data(), video.Cells(), kCellBytes) == 0; }
};

// Right after a frame, so that only the kind of wait decides.
TEST(VideoFrames, EveryKeyWaitAndEveryLongTimedWaitDrawsAtOnce) {
  struct Case {
    const char* name;
    void (*wait)(machine::Video&);
  };
  const Case cases[] = {
      {"wait for a key", [](machine::Video& v) { v.OnWait(); }},
      {"timed wait of a frame interval", [](machine::Video& v) { v.OnTimedWait(33); }},
      {"timed box step", [](machine::Video& v) { v.OnTimedWait(100); }},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.video.Refresh();
    f.Change('A');
    c.wait(f.video);
    EXPECT_TRUE(f.Drawn()) << c.name;
    f.Change('B');
    c.wait(f.video);  // a second one at once: still drawn, no frame budget applies
    EXPECT_TRUE(f.Drawn()) << c.name << ", again";
  }
}

TEST(VideoFrames, ShortTimedWaitIsDrawnByTheTickAfterAFrameInterval) {
  Fixture f;
  f.video.Refresh();
  f.Change('A');
  f.video.OnTimedWait(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  f.video.Tick();
  EXPECT_TRUE(f.Drawn());
  // A short wait once a frame is due draws at once.
  f.Change('B');
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  f.video.OnTimedWait(1);
  EXPECT_TRUE(f.Drawn());
}

TEST(VideoFrames, TheFinalScreenIsDrawnAfterShortWaits) {
  Fixture f;
  for (uint8_t ch = 'A'; ch <= 'Z'; ++ch) {
    f.Change(ch);
    f.video.OnTimedWait(1);
  }
  f.video.Finish();
  EXPECT_EQ(f.seen.last[0], 'Z');
}

}  // namespace
