#pragma once
// The text of a host error as the one line the user reads: whatever a bad
// value holds, the line stays readable.
#include <string>

namespace machine {

// `message` on one line (line breaks become blanks), each quoted value longer
// than kShownValueChars cut to that many characters and "...", and so is any
// other unbroken run of more than kLongestRun characters. UTF-8 is cut only
// between characters.
inline constexpr size_t kShownValueChars = 60;
inline constexpr size_t kLongestRun = 255;
std::string ErrorLine(std::string message);

}  // namespace machine
