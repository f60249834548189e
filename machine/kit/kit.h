#pragma once
// The screen-and-keyboard kit the program is written against: keys and mouse
// buttons as 16-bit codes, the kit window with console output that scrolls,
// direct writes into video memory, the cursor, and the speaker. Positions are
// 1-based; "absolute" means screen coordinates, "window" relative to the kit
// window.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "machine/input/key_names.h"  // the key codes by name

namespace machine {

class Clock;
class InputHub;
class Memory;
class Mouse;
class Speaker;
class Video;

// The parts of the PC the kit works on.
struct KitParts {
  Memory& memory;  // the BIOS keyboard buffer
  Clock& clock;
  Video& video;
  InputHub& input;
  Mouse& mouse;
  Speaker& speaker;
  uint8_t displayType;  // as DisplayType reports it
};

namespace mouse_code {
inline constexpr uint16_t kLeft = 0xEF00, kRight = 0xEE00, kLeftRight = 0xED00, kMiddle = 0xEC00,
                          kLeftMiddle = 0xEB00, kRightMiddle = 0xEA00, kAll = 0xE900;
}
inline constexpr uint16_t kNoKey = 0xFFFF;

class Kit {
 public:
  static constexpr int kColumns = 80, kRows = 25;  // the text screen
  explicit Kit(KitParts parts);

  // --- Keyboard and mouse ----------------------------------------------------
  // Sees each key or click GetKeyOrClick hands over, just before the program
  // gets it: the operator's moment to act on an answer the program asked for.
  using AnswerWatcher = std::function<void(uint16_t code)>;
  void SetAnswerWatcher(AnswerWatcher watcher) { answerWatcher_ = std::move(watcher); }
  // Waits, idling, for a key (scan code x 256 + character) or a mouse click (the
  // code comes at release, for the largest combination of buttons held).
  uint16_t GetKeyOrClick();
  bool KeyWaiting();    // a key waits; nothing consumed
  bool ClickWaiting();  // mouse present, events on, a button down (or a click not yet read)
  void ShowPointer();
  void HidePointer();
  bool PointerInBox(int x1, int y1, int x2, int y2);
  int PointerRow();
  void ResetMouse();  // sets MousePresent
  void EnableMouseEvents();
  void DisableMouseEvents();
  bool MousePresent() const { return mousePresent_; }
  bool PointerShown() const { return pointerShown_; }

  // --- Attributes and the kit window ------------------------------------------
  void SetKitFore(uint8_t colour);  // above 15: low four bits, blinking
  void SetKitBack(uint8_t colour);  // low three bits
  uint8_t KitAttr() const { return kitAttr_; }
  void SetKitAttr(uint8_t attr) { kitAttr_ = attr; }
  // Ignored when x1 > x2, y1 > y2 or off screen; else the cursor goes to its top-left.
  void SetKitWindow(int x1, int y1, int x2, int y2);
  void GetKitWindow(int& x1, int& y1, int& x2, int& y2) const;
  void MoveCursor(int x, int y);  // window coordinates; ignored outside the window
  int CursorColumn() const;       // window coordinates
  int CursorRow() const;
  void ClearKitWindow();  // blanks in KitAttr, cursor home
  void ClearToLineEnd();  // blanks in KitAttr from the cursor to the right edge

  // --- Console output at the cursor, in KitAttr ---------------------------------
  // Characters 13 (to column 1), 10 (next row), 7 (bell) and 8 (back) act as on
  // a console; at the window's last row a line end scrolls the window up.
  void Write(std::string_view text);
  void WriteLine(std::string_view text = {});

  // --- Direct video memory -------------------------------------------------------
  void DirectWrite(std::string_view text, int row, int col, uint8_t attr);  // no clipping
  void DirectAttr(int count, int row, int col, uint8_t attr);
  uint16_t ReadCell(int row, int col) const;  // character x 256 + attribute

  // --- Time and sound ---------------------------------------------------------------
  void WaitMs(uint32_t milliseconds);
  void ToneOn(uint32_t hertz);  // ignored at 18 Hz or less
  void ToneOff();

  // --- Adapter ----------------------------------------------------------------------
  uint8_t VideoMode() const;
  uint8_t DisplayType() const;  // 0 mono, 1 CGA, 2 MCGA, 3 EGA, 4 VGA, 5 PGA

  // The mouse code for a combination of held buttons (bit 0 left, 1 right,
  // 2 middle); 0 for none.
  static uint16_t ClickCode(uint8_t buttons);

 private:
  int WindowWidthCells() const { return winX2_ - winX1_ + 1; }
  int WindowHeightCells() const { return winY2_ - winY1_ + 1; }
  uint8_t* CellAt(int column, int row);  // absolute, 1-based; null off screen
  void SyncCursor();                     // the video BIOS cursor follows the kit's
  // Puts the characters of `text` up to the first control character (13,
  // 10, 7, 8) or the window's right edge; returns how many it put.
  size_t PutRun(std::string_view text);
  // The row the cursor leaves: a line end finishes the console line, a wrap
  // only carries it on to the next row.
  void LineEnd(bool wrap = false);
  void FlushWrapped();  // a wrapped line left unfinished by a cursor move
  void ScrollWindowUp();
  void OnMouseEvent(uint8_t buttons);

  KitParts parts_;
  bool mousePresent_ = false;
  bool pointerShown_ = false;
  uint8_t kitAttr_ = 0x07;
  int winX1_ = 1, winY1_ = 1, winX2_ = 80, winY2_ = 25;
  int curX_ = 1, curY_ = 1;  // window coordinates
  std::string wrapped_;      // the rows of the console line the window wrapped
  bool eventsOn_ = false;
  uint8_t heldButtons_ = 0;  // largest combination held since the last release
  uint16_t pendingClick_ = 0;
  bool keyChecked_ = false;  // KeyWaiting polled and nothing came between
  AnswerWatcher answerWatcher_;
};

}  // namespace machine
