/*
 * Cuts the scan recipe out of the README and applies a test's replacements to it.
 */
#include "tests/support/readme_recipe.h"

#include <fstream>

namespace kestrum::test {

std::string ReadmeRecipe(const std::vector<std::pair<std::string, std::string>>& replacements) {
  std::ifstream in(std::string(KESTRUM_SOURCE_DIR) + "/README.md");
  std::string line, recipe;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind("    scan() {", 0) == 0) inside = true;
    if (!inside) continue;
    if (line.empty()) break;
    recipe += line.substr(4) + "\n";
  }
  // Replacements run in order on the same text, so a later one can match what an earlier one put
  // in.
  for (const auto& [from, to] : replacements) {
    const size_t at = recipe.find(from);
    if (at == std::string::npos) return "";
    recipe.replace(at, from.size(), to);
  }
  return recipe;
}

}  // namespace kestrum::test
