/*
 * Compares a rectangle of the text screen with expected rows and gathers the differences into one
 * failure message. ScreenHolds first checks the sizes, then goes row by row through characters
 * and, if given, attributes. A malformed expectation, such as an unknown legend key, ends the
 * check at once with its own message in place of the differences found so far.
 */
#include "tests/support/screen_rect.h"

#include <cstdio>
#include <optional>

#include "machine/core/cp437.h"

namespace kestrum::test {

namespace {

constexpr int kColumns = 80, kRows = 25;

std::string Hex(uint8_t value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

}  // namespace

std::string Times(int count, const std::string& piece) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

testing::AssertionResult ScreenHolds(const std::string& screen, const ScreenRect& want) {
  // Each cell is two bytes, the character and then its attribute, so a full screen is 4000 bytes.
  if (screen.size() != size_t{kColumns * kRows * 2}) {
    return testing::AssertionFailure() << "not a screen of 80 x 25 cells";
  }
  if (!want.attrs.empty() && want.attrs.size() != want.text.size()) {
    return testing::AssertionFailure()
           << "the rectangle has " << want.text.size() << " rows of text but " << want.attrs.size()
           << " of attributes";
  }
  std::string problems;
  int attributeProblems = 0;
  for (size_t r = 0; r < want.text.size(); ++r) {
    const int y = want.y + static_cast<int>(r);
    // Converted to code page 437 a character is one byte, so the row's size is its width in cells;
    // in UTF-8 a box line takes three bytes.
    const std::optional<std::string> row = machine::cp437::FromUtf8(want.text[r]);
    if (!row) return testing::AssertionFailure() << "row " << y << " is no code page 437 text";
    const int width = static_cast<int>(row->size());
    if (y < 1 || y > kRows || want.x < 1 || want.x + width - 1 > kColumns) {
      return testing::AssertionFailure() << "row " << y << " lies outside the screen";
    }
    std::string got;
    for (int i = 0; i < width; ++i) {
      // Column 3 of row 2 is cell 80 + 2 = 82, with its character at byte 164 and its attribute at
      // 165.
      got += screen[static_cast<size_t>(((y - 1) * kColumns + want.x - 1 + i) * 2)];
    }
    if (got != *row) {
      // The padding is the length of "row N: ", which lines "got" up under "want".
      problems += "row " + std::to_string(y) + ": want \"" + want.text[r] + "\"\n" +
                  std::string(static_cast<size_t>(std::to_string(y).size()) + 6, ' ') + "got  \"" +
                  machine::cp437::ToUtf8(got) + "\"\n";
    }
    if (want.attrs.empty()) continue;
    const std::string& keys = want.attrs[r];
    if (static_cast<int>(keys.size()) != width) {
      return testing::AssertionFailure() << "row " << y << " has " << width << " characters but "
                                         << keys.size() << " attributes";
    }
    for (int i = 0; i < width; ++i) {
      if (keys[static_cast<size_t>(i)] == '.') continue;
      const auto key = want.legend.find(keys[static_cast<size_t>(i)]);
      if (key == want.legend.end()) {
        return testing::AssertionFailure()
               << "attribute key '" << keys[static_cast<size_t>(i)] << "' is not in the legend";
      }
      const auto have = static_cast<uint8_t>(
          screen[static_cast<size_t>(((y - 1) * kColumns + want.x - 1 + i) * 2 + 1)]);
      // The counter goes up for each wrong attribute, but only the first 12 in the whole rectangle
      // are spelled out; the rest are summed up after the loop.
      if (have != key->second && ++attributeProblems <= 12) {
        problems += "column " + std::to_string(want.x + i) + " row " + std::to_string(y) +
                    ": attribute " + Hex(have) + ", want " + Hex(key->second) + "\n";
      }
    }
  }
  if (attributeProblems > 12) {
    problems += "and " + std::to_string(attributeProblems - 12) + " more attributes\n";
  }
  if (problems.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "the rectangle from column " << want.x << " row " << want.y << " differs:\n"
         << problems;
}

}  // namespace kestrum::test
