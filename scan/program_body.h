#pragma once
// The program's spine: start-up in its order, the pass loop, the exit
// procedure, the banner, and the console and notice helpers.
#include <cstdint>
#include <string>

namespace kestrum {

// Runs the whole program on the current machine, from the units' start-up to
// the last exit procedure, and returns the exit code. Resets all program state
// first, so that it can run again in the same process.
int RunKestrum();

void ProgramBody();
// The body's self-integrity steps on the program file, after it sets the text
// colours to 0 on 0.
void CheckOwnFile();
void ScanExitProc();
// For the machine, when it stops a run before its end: tells the integration
// service the files processed and infections found so far, as the exit
// procedure would at the end.
void TellCountsOfAStoppedRun();
void ShowBanner();
void ConsoleLine(const std::string& text);
uint16_t ShortNotice(const std::string& text);
uint16_t LongNotice(const std::string& text);

}  // namespace kestrum
