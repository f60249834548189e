#pragma once
// Test support: the README's recipe for scanning on several machines with
// GNU parallel, as a test runs it.
#include <string>
#include <utility>
#include <vector>

namespace kestrum::test {

// The recipe's shell lines (from "scan() {" to the blank line after it,
// without their indentation), with each text of `replacements` found and
// replaced once; "" when the README has no recipe or a text is not in it.
std::string ReadmeRecipe(const std::vector<std::pair<std::string, std::string>>& replacements);

}  // namespace kestrum::test
