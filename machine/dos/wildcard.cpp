#include "machine/dos/wildcard.h"

#include <algorithm>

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

// The 11 bytes of a name or pattern as a directory entry holds them.
void FillEntryForm(std::string_view text, char* form) {
  std::fill_n(form, 11, ' ');
  if (text == "." || text == "..") {
    std::copy(text.begin(), text.end(), form);
    return;
  }
  const size_t dot = text.find('.');
  FillPart(text.substr(0, dot), form, 8);
  if (dot != std::string_view::npos) FillPart(text.substr(dot + 1), form + 8, 3);
}

}  // namespace

std::string ToEntryForm(std::string_view text) {
  std::string form(11, ' ');
  FillEntryForm(text, form.data());
  return form;
}

bool Matches(std::string_view name, std::string_view pattern) {
  if (name.empty()) return false;
  // "*.*", the pattern of every walk, matches any name.
  if (pattern == "*.*") return true;
  char p[11];
  FillEntryForm(pattern, p);
  // So do its other spellings ("????????.???", "*.???").
  if (std::all_of(p, p + 11, [](char c) { return c == '?'; })) return true;
  char n[11];
  FillEntryForm(name, n);
  for (size_t i = 0; i < 11; ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

}  // namespace machine::wildcard
