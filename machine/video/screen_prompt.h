#pragma once
// What the screen asks the user for, in words: used when a headless run has
// no more scripted input while the program waits.
#include <cstdint>
#include <string>

namespace machine {

// The text inside the innermost box framed with line-drawing characters; when
// there is no box, the row of the cursor; when that is blank, the lowest
// non-blank row. UTF-8; empty for a blank screen.
std::string ScreenPrompt(const uint8_t* cells, int cursorRow);

}  // namespace machine
