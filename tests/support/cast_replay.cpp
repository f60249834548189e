/*
 * Plays a recording into a grid of 80x25 cells and gives the result back as screen text and
 * attributes. PlayCast checks the header line, then hands the text of each later line to one
 * Terminal, which works directly on the Replay that is returned. The cells and the cursor live in
 * the Replay and the current colours in the Terminal, so all of them carry over from one event to
 * the next. Input the terminal has no rule for throws, and no partial Replay comes back.
 */
#include "tests/support/cast_replay.h"

#include <nlohmann/json.hpp>

#include <map>
#include <sstream>
#include <stdexcept>

#include "machine/core/cp437.h"
#include "machine/video/screen_files.h"

namespace kestrum::test {

namespace {

// SGR colour number to the attribute's colour number.
int DosColour(int sgr) {
  // SGR has red in bit 0 and blue in bit 2, the attribute byte the other way round: red is 1 there
  // and 4 here, while green stays 2. The index must be 0 to 7, so callers test the range first.
  constexpr int kDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kDos[sgr];
}

// Each screen glyph's UTF-8 text and its byte (01h-FFh; a space is 20h).
const std::map<std::string, uint8_t>& Glyphs() {
  static const std::map<std::string, uint8_t> glyphs = [] {
    std::map<std::string, uint8_t> out;
    for (int b = 1; b < 256; ++b) {
      std::string utf8;
      machine::cp437::AppendUtf8(utf8, machine::cp437::ToUnicode(static_cast<uint8_t>(b)));
      // If two bytes shared one text, emplace would keep the lower byte.
      out.emplace(utf8, static_cast<uint8_t>(b));
    }
    return out;
  }();
  return glyphs;
}

class Terminal {
 public:
  explicit Terminal(Replay& r) : r_(r) {
    r_.cells.assign(4000, 0);
    Clear();
  }

  void Feed(const std::string& data) {
    size_t i = 0;
    while (i < data.size()) {
      if (data[i] == '\x1b') {
        i = Escape(data, i);
        continue;
      }
      const auto lead = static_cast<uint8_t>(data[i]);
      // The lead byte tells the length: E2h starts three bytes. substr stops at the end of the
      // data, so a character split between two events is looked up by its first part alone.
      const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      const std::string ch = data.substr(i, static_cast<size_t>(length));
      i += static_cast<size_t>(length);
      const auto byte = Glyphs().find(ch);
      if (byte == Glyphs().end()) throw std::runtime_error("no screen byte for '" + ch + "'");
      Put(byte->second);
    }
  }

 private:
  // Erases with the current colours, not with 07h, and leaves the cursor where it is.
  void Clear() {
    for (int i = 0; i < 2000; ++i) {
      r_.cells[static_cast<size_t>(i) * 2] = ' ';
      r_.cells[static_cast<size_t>(i) * 2 + 1] = static_cast<uint8_t>(attr_);
    }
  }

  void Put(uint8_t byte) {
    // There is no wrapping. A glyph in the last column leaves the cursor at column 80, which is
    // allowed until the next glyph comes without a move before it.
    if (r_.cursorRow >= 25 || r_.cursorColumn >= 80)
      throw std::runtime_error("wrote off the screen");
    const size_t at = static_cast<size_t>(r_.cursorRow * 80 + r_.cursorColumn) * 2;
    r_.cells[at] = byte;
    r_.cells[at + 1] = static_cast<uint8_t>(attr_);
    ++r_.cursorColumn;
  }

  // Takes the sequence starting at `i` and returns the index just past its final byte, where Feed
  // goes on.
  size_t Escape(const std::string& d, size_t i) {
    if (i + 1 >= d.size() || d[i + 1] != '[') throw std::runtime_error("not a CSI sequence");
    size_t end = i + 2;
    while (end < d.size() && !(d[end] >= 0x40 && d[end] <= 0x7E)) ++end;
    if (end >= d.size()) throw std::runtime_error("a sequence without its end");
    const std::string params = d.substr(i + 2, end - i - 2);
    const char final = d[end];
    std::vector<int> n;
    if (!params.empty() && params[0] != '?') {
      std::istringstream in(params);
      for (std::string part; std::getline(in, part, ';');) n.push_back(std::stoi(part));
    }
    if (final == 'H') {
      // Positions count from 1 and a missing one means 1: "12;40" gives row 11 and column 39, no
      // parameters the top left corner.
      r_.cursorRow = (n.size() > 0 ? n[0] : 1) - 1;
      r_.cursorColumn = (n.size() > 1 ? n[1] : 1) - 1;
    } else if (final == 'J' && params == "2") {
      Clear();
    } else if (final == 'm') {
      if (n.empty()) n.push_back(0);
      for (int v : n) {
        if (v == 0) {
          attr_ = 0x07;
        } else if (v >= 30 && v <= 37) {
          // Each colour replaces its own half of the byte: from 07h, 94 gives 09h, and 41 after it
          // gives 49h.
          attr_ = (attr_ & 0xF0) | DosColour(v - 30);
        } else if (v >= 90 && v <= 97) {
          attr_ = (attr_ & 0xF0) | (DosColour(v - 90) + 8);
        } else if (v >= 40 && v <= 47) {
          attr_ = (attr_ & 0x0F) | DosColour(v - 40) << 4;
        } else if (v >= 100 && v <= 107) {
          attr_ = (attr_ & 0x0F) | (DosColour(v - 100) + 8) << 4;
        } else {
          throw std::runtime_error("an SGR this terminal lacks: " + std::to_string(v));
        }
      }
    } else if (params == "?25" && (final == 'h' || final == 'l')) {
      r_.cursorVisible = final == 'h';
    } else {
      throw std::runtime_error("a sequence this terminal lacks: " + params + final);
    }
    return end + 1;
  }

  Replay& r_;
  int attr_ = 0x07;
};

}  // namespace

std::string Replay::ScreenText() const {
  return machine::ScreenTextOf(cells.data());
}

std::string Replay::ScreenAttrs() const {
  return machine::ScreenAttrsOf(cells.data());
}

Replay PlayCast(const std::string& cast) {
  Replay replay;
  Terminal terminal(replay);
  std::istringstream in(cast);
  std::string line;
  if (!std::getline(in, line)) throw std::runtime_error("no header");
  const nlohmann::json header = nlohmann::json::parse(line);
  if (header.at("version") != 2) throw std::runtime_error("not version 2");
  replay.width = header.at("width");
  replay.height = header.at("height");
  while (std::getline(in, line)) {
    const nlohmann::json event = nlohmann::json::parse(line);
    // An event is [time, "o", text]. The array test comes first because the indexing after it
    // relies on it.
    if (!event.is_array() || event.size() != 3 || event[1] != "o") {
      throw std::runtime_error("not an output event: " + line);
    }
    replay.times.push_back(event[0].get<double>());
    terminal.Feed(event[2].get<std::string>());
  }
  return replay;
}

}  // namespace kestrum::test
