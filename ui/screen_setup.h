#pragma once
// Screen set-up: the colour scheme, the hardware cursor, the Ctrl-Break beep,
// the keyboard buffer handed back at exit, and the unit's exit procedure.
#include <cstdint>
#include <string>

namespace kestrum {

// The colour scheme, in declaration order; SetColourScheme fills it.
inline uint8_t TextFore = 7, TextBack = 1, ColRed = 4, ColBlue = 1, ColGreen = 2, ColYellow = 14,
               ColCyan = 3, ColMagenta = 5, ColBrown = 6, ColLightGray = 7, ColDarkGray = 8,
               ColLightBlue = 9, ColLightRed = 12, ColLightGreen = 10, ColLightCyan = 11,
               ColLightMagenta = 13, ColWhite = 15, ColBlack = 0, WorkFore = 15, WorkBack = 1,
               HintFore = 11;

inline uint16_t ScreenBase = 0xB800;
inline bool CursorShown = true;
inline std::string BlankLine;     // 80 spaces after start-up
inline bool AbnormalEnd = false;  // the exit code becomes 1
inline uint8_t StartFileMode = 2;

void InitScreen();
void ScreenExitProc();
void SetColourScheme();
// One column of the scheme: monochrome, or colour (also the load-time values).
void SetColourColumn(bool mono);
void SaveCursorShape();
void CursorOff();
void CursorOn();
void SaveKeyBuffer();
void RestoreKeyBuffer();
void BreakBeep();

// Puts every variable of the unit back to its load-time value.
void ResetScreenState();
// The parts of ResetScreenState kept with the cursor and the keyboard buffer.
void ResetCursorState();
void ResetKeyBufferState();

}  // namespace kestrum
