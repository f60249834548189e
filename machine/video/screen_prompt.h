#pragma once
// What the screen asks the user for, in words: used when a headless run has
// no more scripted input while the program waits.
#include <cstdint>
#include <string>

namespace machine {

// The text inside the innermost box framed with line-drawing characters; when
// there is no box, the words of the cursor's row or of the nearest row above
// it that has any; when none has, those of the topmost row that has any. UTF-8; empty for a screen
// without words.
std::string ScreenPrompt(const uint8_t* cells, int cursorRow);

}  // namespace machine
