#pragma once
// The start mark of a pass and the elapsed time in seconds and in words.
#include <string>

namespace kestrum {

inline double StartMark = 0;
inline double ElapsedSeconds = 0;
inline std::string ElapsedText;

void MarkStartTime();
void ElapsedTimeText();

void ResetTimingState();

}  // namespace kestrum
