#include "machine/core/error_line.h"

#include <cstring>

namespace machine {

namespace {

bool IsContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

size_t CharCount(const std::string& s, size_t from, size_t to) {
  size_t n = 0;
  for (size_t i = from; i < to; ++i) n += IsContinuation(s[i]) ? 0 : 1;
  return n;
}

// The byte offset after the first `chars` characters from `from`.
size_t AfterChars(const std::string& s, size_t from, size_t chars) {
  size_t i = from;
  for (size_t n = 0; i < s.size(); ++i) {
    if (!IsContinuation(s[i]) && n++ == chars) break;
  }
  return i;
}

// Cuts s[from, to) to its first kShownValueChars characters and "..." when it
// is longer than `most` characters; returns where the kept text now ends.
size_t CutRun(std::string& s, size_t from, size_t to, size_t most) {
  if (CharCount(s, from, to) <= most) return to;
  const size_t keep = AfterChars(s, from, kShownValueChars);
  s.replace(keep, to - keep, "...");
  return keep + 3;
}

}  // namespace

std::string ErrorLine(std::string message) {
  for (char& c : message) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  // A quote opens a value after a blank or a separator and closes before one.
  for (size_t i = 0; i < message.size(); ++i) {
    const char q = message[i];
    if (q != '\'' && q != '"') continue;
    if (i > 0 && !std::strchr(" :=([,", message[i - 1])) continue;
    size_t j = i + 1;
    while (j < message.size() && !(message[j] == q && (j + 1 == message.size() ||
                                                       std::strchr(" :),;.]", message[j + 1])))) {
      ++j;
    }
    if (j >= message.size()) continue;
    i = CutRun(message, i + 1, j, kShownValueChars);  // now at the closing quote
  }
  for (size_t i = 0; i < message.size();) {
    size_t end = message.find(' ', i);
    if (end == std::string::npos) end = message.size();
    i = CutRun(message, i, end, kLongestRun) + 1;
  }
  return message;
}

}  // namespace machine
