#pragma once
// Test support: a rectangle of the text screen checked as a whole against
// rows of expected characters and attributes, every difference named.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kestrum::test {

// What a rectangle of the screen holds, from its top left cell (1-based
// column x, row y) on. `text`: its rows, in UTF-8 as the code page 437
// characters look (box lines as "┌─┐"), all of one width. `attrs`: for each
// row, a key a cell, the key's attribute in `legend`; "." leaves a cell
// unchecked. Without `attrs` only the characters are checked.
struct ScreenRect {
  int x = 1, y = 1;
  std::vector<std::string> text;
  std::vector<std::string> attrs = {};
  std::map<char, uint8_t> legend = {};
};

// `screen` is the screen's cells as ScreenOf copies them (80 x 25).
testing::AssertionResult ScreenHolds(const std::string& screen, const ScreenRect& want);

// `count` copies of `piece` ("─", say) in a row.
std::string Times(int count, const std::string& piece);

}  // namespace kestrum::test
