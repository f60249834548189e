#include "machine/dos/wildcard.h"

#include "machine/dos/path.h"

namespace machine::wildcard {

namespace {

void FillPart(std::string_view part, char* field, size_t width) {
  for (size_t i = 0, j = 0; i < part.size() && j < width; ++i) {
    if (part[i] == '*') {
      while (j < width) field[j++] = '?';
      return;  // whatever follows the star in this part is ignored
    }
    field[j++] = dospath::UpperAscii(part[i]);
  }
}

}  // namespace

std::string ToEntryForm(std::string_view text) {
  std::string form(11, ' ');
  if (text == "." || text == "..") {
    form.replace(0, text.size(), text);
    return form;
  }
  const size_t dot = text.find('.');
  FillPart(text.substr(0, dot), form.data(), 8);
  if (dot != std::string_view::npos) FillPart(text.substr(dot + 1), form.data() + 8, 3);
  return form;
}

bool Matches(std::string_view name, std::string_view pattern) {
  if (name.empty()) return false;
  const std::string n = ToEntryForm(name);
  const std::string p = ToEntryForm(pattern);
  for (size_t i = 0; i < 11; ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

bool HasWildcards(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

}  // namespace machine::wildcard
