// The manual's running text as --help and the manual pages both split it.
#include "app/manual.h"

namespace kestrum::app::manual {

std::vector<std::string> ParagraphsOf(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find("\n\n", at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

}  // namespace kestrum::app::manual
