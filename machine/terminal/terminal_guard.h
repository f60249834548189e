#pragma once
// Gives the terminal back on every way out: the normal end, an error that
// unwinds, exit(), a fatal signal (the handler restores, then re-raises with
// the handler that was there before), and a suspend (restored while stopped,
// taken again on resume). Pending input is drained before the terminal goes
// back, so that no half mouse report reaches the shell.
#include <string>

namespace machine::terminal_guard {

// Saves the terminal's modes and installs the handlers. `leave` switches the
// terminal's own modes back (mouse reports off, cursor on, normal screen);
// `enter` switches them on again after a resume.
void Engage(const std::string& leave, const std::string& enter);
// The program's modes (raw input), re-applied after a resume.
void CaptureProgramMode();
// Restores the saved modes and the previous handlers. Idempotent. With
// `modesRestored` the caller has already switched the terminal's modes back
// (ncurses' endwin), and only the saved termios and the handlers are restored.
void Release(bool modesRestored = false);
// Drops input that was typed but not read.
void DrainInput();

// Continued in the background after a stop: the terminal is the shell's
// until the job is brought to the foreground; nothing is drawn meanwhile.
bool AwayFromTerminal();

// Set by SIGWINCH, and by a resume, which needs the screen drawn anew.
bool TakeResized();
bool TakeResumed();

}  // namespace machine::terminal_guard
