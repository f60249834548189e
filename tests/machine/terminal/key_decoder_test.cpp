// Terminal byte streams to BIOS keys and mouse reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/input/mouse.h"
#include "machine/terminal/key_decoder.h"

namespace {

using machine::DecodeResult;
using machine::DecodeTerminalInput;
using machine::TerminalEvent;
using Status = DecodeResult::Status;
using Kind = TerminalEvent::Kind;

// Decodes a whole stream as the terminal input does: needs-more ends the
// stream unless `final`.
std::vector<TerminalEvent> DecodeAll(const std::string& bytes, bool final = true) {
  std::vector<TerminalEvent> events;
  size_t at = 0;
  while (at < bytes.size()) {
    const DecodeResult r = DecodeTerminalInput(std::string_view(bytes).substr(at), final);
    if (r.status == Status::kNeedMore) break;
    EXPECT_GT(r.consumed, 0u);
    if (r.status == Status::kAccept) events.push_back(r.event);
    at += r.consumed;
  }
  return events;
}

struct KeyCase {
  const char* bytes;
  uint16_t code;
};

TEST(KeyDecoder, OneKeyPerSequence) {
  const KeyCase cases[] = {
      // Cursor keys, normal and application mode.
      {"\x1b[A", 0x4800},
      {"\x1b[B", 0x5000},
      {"\x1b[C", 0x4D00},
      {"\x1b[D", 0x4B00},
      {"\x1bOA", 0x4800},
      {"\x1bOD", 0x4B00},
      // Home and End in their several encodings.
      {"\x1b[H", 0x4700},
      {"\x1bOH", 0x4700},
      {"\x1b[1~", 0x4700},
      {"\x1b[7~", 0x4700},
      {"\x1b[F", 0x4F00},
      {"\x1bOF", 0x4F00},
      {"\x1b[4~", 0x4F00},
      {"\x1b[8~", 0x4F00},
      {"\x1b[2~", 0x5200},
      {"\x1b[3~", 0x5300},
      {"\x1b[5~", 0x4900},
      {"\x1b[6~", 0x5100},
      // F1-F10: xterm, vt220, Linux console.
      {"\x1bOP", 0x3B00},
      {"\x1bOQ", 0x3C00},
      {"\x1bOR", 0x3D00},
      {"\x1bOS", 0x3E00},
      {"\x1b[11~", 0x3B00},
      {"\x1b[14~", 0x3E00},
      {"\x1b[15~", 0x3F00},
      {"\x1b[17~", 0x4000},
      {"\x1b[18~", 0x4100},
      {"\x1b[19~", 0x4200},
      {"\x1b[20~", 0x4300},
      {"\x1b[21~", 0x4400},
      {"\x1b[[A", 0x3B00},
      {"\x1b[[E", 0x3F00},
      // With modifiers.
      {"\x1b[1;5D", 0x7300},
      {"\x1b[1;5C", 0x7400},
      {"\x1b[5;5~", 0x8400},
      {"\x1b[1;2P", 0x5400},
      {"\x1b[21;5~", 0x6700},
      {"\x1b[1;3A", 0x9800},
      {"\x1b[Z", 0x0F00},
      // Alt with a letter or digit, and a lone Esc once the timeout passed.
      {"\x1bx", 0x2D00},
      {"\x1bQ", 0x1000},
      {"\x1b"
       "1",
       0x7800},
      {"\x1b", 0x011B},
      // Control characters.
      {"\r", 0x1C0D},
      {"\t", 0x0F09},
      {"\x7f", 0x0E08},
      {"\x08", 0x0E08},
      {"\x01", 0x1E01},
      {"\x1a", 0x2C1A},
      {"\x0a", 0x240A},
      // Printable ASCII with US scan codes; UTF-8 that code page 437 has.
      {"y", 0x1579},
      {"Y", 0x1559},
      {"7", 0x0837},
      {" ", 0x3920},
      {"\xc3\xa9", 0x0082},
      {"\xe2\x95\x94", 0x00C9},
      {"\xc3\x9f", 0x00E1},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    const std::string bytes = c.bytes;
    const DecodeResult r = DecodeTerminalInput(bytes, true);
    ASSERT_EQ(r.status, Status::kAccept);
    EXPECT_EQ(r.consumed, bytes.size());
    EXPECT_EQ(r.event.kind, Kind::kKey);
    EXPECT_EQ(r.event.code, c.code);
  }
}

TEST(KeyDecoder, IncompleteSequencesWaitUnlessFinal) {
  for (const char* prefix : {"\x1b", "\x1b[", "\x1b[1", "\x1b[1;5", "\x1bO", "\x1b[<0;1",
                             "\x1b[M !", "\xc3", "\xe2\x95"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(prefix)));
    EXPECT_EQ(DecodeTerminalInput(prefix, false).status, Status::kNeedMore);
    EXPECT_NE(DecodeTerminalInput(prefix, true).status, Status::kNeedMore);
  }
}

TEST(KeyDecoder, MeaninglessBytesAreDroppedNotMisread) {
  // A character code page 437 lacks, invalid UTF-8, an unknown sequence, the
  // wheel: nothing comes of them, and what follows still decodes.
  const std::string stream =
      "\xe2\x82\xac"
      "\xff"
      "\xc3("
      "\x1b[99~"
      "\x1b[?1;2c"
      "\x1b[<64;5;5M"
      "q";
  const std::vector<TerminalEvent> events = DecodeAll(stream);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].code, 0x0A28);  // the "(" after the broken UTF-8
  EXPECT_EQ(events[1].code, 0x1071);
}

TEST(KeyDecoder, EscapeBeforeOtherBytesIsEsc) {
  const std::vector<TerminalEvent> events = DecodeAll("\x1b\x1b[A\x1b,");
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].code, 0x011B);
  EXPECT_EQ(events[1].code, 0x4800);
  EXPECT_EQ(events[2].code, 0x011B);
  EXPECT_EQ(events[3].code, 0x332C);
}

TEST(KeyDecoder, CtrlCIsCtrlBreak) {
  const DecodeResult r = DecodeTerminalInput("\x03", false);
  EXPECT_EQ(r.status, Status::kAccept);
  EXPECT_EQ(r.event.kind, Kind::kCtrlBreak);
}

struct MouseCase {
  std::string bytes;
  Kind kind;
  uint8_t button;
  int column, row;
};

TEST(KeyDecoder, MouseReports) {
  using namespace machine::mouse_button;
  const MouseCase cases[] = {
      {"\x1b[<0;12;7M", Kind::kMousePress, kLeft, 12, 7},
      {"\x1b[<0;12;7m", Kind::kMouseRelease, kLeft, 12, 7},
      {"\x1b[<2;80;25M", Kind::kMousePress, kRight, 80, 25},
      {"\x1b[<1;3;4M", Kind::kMousePress, kMiddle, 3, 4},
      {"\x1b[<32;40;13M", Kind::kMouseMove, 0, 40, 13},   // drag with the left button
      {"\x1b[<16;2;2M", Kind::kMousePress, kLeft, 2, 2},  // Ctrl held: still the left button
      {"\x1b[<0;200;100M", Kind::kMousePress, kLeft, 200, 100},
      // X10: button, column and row each + 32.
      {std::string("\x1b[M") + char(32 + 0) + char(32 + 12) + char(32 + 7), Kind::kMousePress,
       kLeft, 12, 7},
      {std::string("\x1b[M") + char(32 + 2) + char(32 + 1) + char(32 + 1), Kind::kMousePress,
       kRight, 1, 1},
      {std::string("\x1b[M") + char(32 + 3) + char(32 + 12) + char(32 + 7), Kind::kMouseRelease, 0,
       12, 7},
      {std::string("\x1b[M") + char(32 + 32) + char(32 + 5) + char(32 + 6), Kind::kMouseMove, 0, 5,
       6},
  };
  for (const MouseCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const DecodeResult r = DecodeTerminalInput(c.bytes, false);
    ASSERT_EQ(r.status, Status::kAccept);
    EXPECT_EQ(r.consumed, c.bytes.size());
    EXPECT_EQ(r.event.kind, c.kind);
    EXPECT_EQ(r.event.button, c.button);
    EXPECT_EQ(r.event.column, c.column);
    EXPECT_EQ(r.event.row, c.row);
  }
}

TEST(KeyDecoder, OverlongSequencesAreCut) {
  const std::string flood = "\x1b[" + std::string(100, '1') + "~x";
  const std::vector<TerminalEvent> events = DecodeAll(flood);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().code, 0x2D78);
  // What the cut leaves over are plain keys, never a function key.
  for (const TerminalEvent& e : events) EXPECT_NE(e.code & 0xFF, 0) << e.code;
}

}  // namespace
