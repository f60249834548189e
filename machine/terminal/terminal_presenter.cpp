#include "machine/terminal/terminal_presenter.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <bitset>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/core/cp437.h"
#include "machine/core/host_error.h"
#include "machine/terminal/terminal_guard.h"

namespace machine {

namespace {

constexpr int kColumns = 80, kRows = 25, kCellBytes = kColumns * kRows * 2;

// Press, release and drag reports, in the SGR form where the terminal has it.
constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";

// DOS colour order (blue first) to curses colour order (red first).
constexpr std::array<short, 8> kCursesColour = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                                COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                                COLOR_YELLOW, COLOR_WHITE};

std::string Capability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

void WriteRaw(const std::string& s) {
  std::fflush(stdout);
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = write(STDOUT_FILENO, s.data() + done, s.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// ncursesw needs a UTF-8 character type to write wide characters; the rest of
// the locale (numbers, messages) stays as the process had it.
void UseUtf8CharacterType() {
  if (std::setlocale(LC_CTYPE, "") && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
  if (std::setlocale(LC_CTYPE, "C.UTF-8")) return;
  std::setlocale(LC_CTYPE, "C.utf8");
}

// Raw input, except that the terminal's suspend key (Ctrl-Z) still stops the
// job as in every other full-screen program; Ctrl-C and Ctrl-\ stay bytes, so
// that Ctrl-C reaches the program as Ctrl-Break.
void KeepSuspendKey() {
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
  modes.c_lflag |= ISIG;
  modes.c_cc[VINTR] = _POSIX_VDISABLE;
  modes.c_cc[VQUIT] = _POSIX_VDISABLE;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0) def_prog_mode();
}

class TerminalPresenter : public Presenter {
 public:
  TerminalPresenter() = default;
  ~TerminalPresenter() override { Stop(); }

  void Present(const uint8_t* cells, const CursorState& cursor) override;
  void ConsoleLine(const std::string&) override {}  // the screen shows it
  // Rung with the next frame, all of a frame's in one write: the scan rings
  // once for each carrier it finds.
  void Bell() override {
    if (!Start()) return;
    ++pendingBells_;
  }
  bool Showing() const override { return started_ && bigEnough_; }
  bool Interactive() const override { return started_; }
  void Stop() override;

 private:
  bool Start();
  void SetUpColours();
  void TakeSize();
  void DrawTooSmall();
  void RingBells();
  void DrawCell(int index, const uint8_t* cells);
  void PlaceCursor(const CursorState& cursor);
  short PairFor(uint8_t attr, attr_t& extra);

  SCREEN* screen_ = nullptr;
  bool started_ = false, stopped_ = false;
  bool bigEnough_ = false;
  int lines_ = 0, cols_ = 0;
  bool sixteen_ = false;  // 16 colours and 256 pairs: bright backgrounds too
  // The colour pairs defined so far: each on its first use, since defining
  // all 256 at the start costs more than most screens need.
  std::bitset<257> pairDefined_;
  std::array<uint8_t, kCellBytes> drawn_{};
  bool drawnValid_ = false;
  int cursorMode_ = -1;  // last curs_set value
  std::string bell_;     // the terminal's bell; empty: ncurses' beep (it may flash)
  int pendingBells_ = 0;
};

bool TerminalPresenter::Start() {
  if (started_) return true;
  if (stopped_) return false;
  UseUtf8CharacterType();
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    throw HostError(host_status::kUsage,
                    "TERM is not set: cannot use the terminal; use --headless");
  }
  int err = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &err) != OK) {
    throw HostError(host_status::kUsage,
                    std::string("the terminal type ") + term + " is unknown here; use --headless");
  }
  // A terminal that cannot place the cursor (dumb, a printer) would get the
  // screen as one long run of text.
  if (Capability("cup").empty()) {
    del_curterm(cur_term);
    throw HostError(host_status::kUsage, std::string("the terminal type ") + term +
                                             " cannot place the cursor; use --headless");
  }
  const std::string leave =
      std::string(kMouseOff) + Capability("sgr0") + Capability("cnorm") + Capability("rmcup");
  const std::string enter = Capability("smcup") + kMouseOn;
  bell_ = Capability("bel");
  del_curterm(cur_term);
  // The handlers go in before ncurses starts, so that ncurses leaves suspend,
  // resize and the fatal signals to them.
  terminal_guard::Engage(leave, enter);
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) {
    terminal_guard::Release();
    throw HostError(host_status::kUsage,
                    std::string("cannot use the terminal ") + term + "; use --headless");
  }
  set_term(screen_);
  started_ = true;
  raw();  // Ctrl-C arrives as a byte and becomes Ctrl-Break
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  typeahead(-1);  // draw every frame, even while keys are coming in
  KeepSuspendKey();
  SetUpColours();
  terminal_guard::CaptureProgramMode();
  refresh();
  WriteRaw(kMouseOn);
  TakeSize();
  return true;
}

void TerminalPresenter::SetUpColours() {
  if (!has_colors()) return;
  start_color();
  sixteen_ = COLORS >= 16 && COLOR_PAIRS >= 257;
  // Pair 0 is black on black like every other attribute 00h cell.
  assume_default_colors(COLOR_BLACK, COLOR_BLACK);
  pairDefined_.reset();
  pairDefined_.set(0);
}

short TerminalPresenter::PairFor(uint8_t attr, attr_t& extra) {
  // Bit 7 is blink on a PC; shown, as on adapters with blink switched off,
  // as a bright background.
  int fore = attr & 0x0F, back = attr >> 4;
  extra = A_NORMAL;
  if (!has_colors()) {
    if (back != 0) extra |= A_REVERSE;
    if (fore & 8) extra |= A_BOLD;
    return 0;
  }
  if (!sixteen_) {
    if (fore & 8) extra |= A_BOLD;
    fore &= 7;
    back &= 7;
  }
  const int pair = sixteen_ ? 1 + fore + 16 * back : fore + 8 * back;
  if (!pairDefined_.test(static_cast<size_t>(pair))) {
    const short f = static_cast<short>(kCursesColour[fore & 7] + ((fore & 8) ? 8 : 0));
    const short b = static_cast<short>(kCursesColour[back & 7] + ((back & 8) ? 8 : 0));
    init_pair(static_cast<short>(pair), f, b);
    pairDefined_.set(static_cast<size_t>(pair));
  }
  return static_cast<short>(pair);
}

void TerminalPresenter::TakeSize() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    if (ws.ws_row != LINES || ws.ws_col != COLS) resizeterm(ws.ws_row, ws.ws_col);
  }
  lines_ = LINES;
  cols_ = COLS;
  bigEnough_ = lines_ >= kRows && cols_ >= kColumns;
  attr_t extra = A_NORMAL;
  bkgdset(static_cast<chtype>(COLOR_PAIR(PairFor(0x07, extra))) | ' ');
  erase();
  drawnValid_ = false;
}

void TerminalPresenter::DrawTooSmall() {
  const std::string text = "KESTRUM needs a terminal of at least 80x25 (now " +
                           std::to_string(cols_) + "x" + std::to_string(lines_) + ")";
  erase();
  attr_t extra = A_NORMAL;
  attrset(static_cast<attr_t>(COLOR_PAIR(PairFor(0x0F, extra))) | extra);
  const int width = static_cast<int>(text.size());
  if (width <= cols_) {
    mvaddstr(lines_ / 2, (cols_ - width) / 2, text.c_str());
  } else {
    // Too narrow for one line: wrap it rather than lose the sizes.
    for (int i = 0, row = 0; i < width && row < lines_; i += cols_, ++row) {
      mvaddnstr(row, 0, text.c_str() + i, cols_);
    }
  }
  attrset(A_NORMAL);
  if (cursorMode_ != 0) {
    curs_set(0);
    cursorMode_ = 0;
  }
}

void TerminalPresenter::RingBells() {
  if (pendingBells_ == 0) return;
  if (bell_.empty()) {
    for (int i = 0; i < pendingBells_; ++i) beep();
  } else {
    std::string bells;
    for (int i = 0; i < pendingBells_; ++i) bells += bell_;
    WriteRaw(bells);
  }
  pendingBells_ = 0;
}

void TerminalPresenter::DrawCell(int index, const uint8_t* cells) {
  const uint8_t ch = cells[index * 2], attr = cells[index * 2 + 1];
  wchar_t text[2] = {static_cast<wchar_t>(cp437::ToUnicode(ch)), L'\0'};
  attr_t extra = A_NORMAL;
  const short pair = PairFor(attr, extra);
  cchar_t cell;
  setcchar(&cell, text, extra, pair, nullptr);
  // The bottom-right cell cannot advance the cursor; ncurses still draws it.
  mvadd_wch(index / kColumns, index % kColumns, &cell);
}

void TerminalPresenter::PlaceCursor(const CursorState& cursor) {
  const int mode = cursor.visible ? 1 : 0;
  if (mode != cursorMode_) {
    curs_set(mode);
    cursorMode_ = mode;
  }
  if (cursor.visible) move(cursor.row, cursor.column);
}

void TerminalPresenter::Present(const uint8_t* cells, const CursorState& cursor) {
  if (!Start()) return;
  RingBells();
  if (terminal_guard::AwayFromTerminal()) return;
  if (terminal_guard::TakeResumed()) {
    clearok(curscr, TRUE);
    cursorMode_ = -1;
    drawnValid_ = false;
  }
  if (terminal_guard::TakeResized()) TakeSize();
  if (!bigEnough_) {
    if (!drawnValid_) {
      DrawTooSmall();
      refresh();
      drawnValid_ = true;  // the message stands until the next resize
    }
    return;
  }
  for (int i = 0; i < kColumns * kRows; ++i) {
    if (drawnValid_ && cells[i * 2] == drawn_[static_cast<size_t>(i * 2)] &&
        cells[i * 2 + 1] == drawn_[static_cast<size_t>(i * 2 + 1)]) {
      continue;
    }
    DrawCell(i, cells);
  }
  std::memcpy(drawn_.data(), cells, kCellBytes);
  drawnValid_ = true;
  PlaceCursor(cursor);
  refresh();
}

void TerminalPresenter::Stop() {
  if (stopped_) return;
  stopped_ = true;
  if (!started_) return;
  RingBells();
  WriteRaw(kMouseOff);
  terminal_guard::DrainInput();
  curs_set(1);
  endwin();
  terminal_guard::Release(true);
  delscreen(screen_);
  screen_ = nullptr;
  started_ = false;
}

}  // namespace

std::unique_ptr<Presenter> MakeTerminalPresenter() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw HostError(host_status::kUsage,
                    "standard input and output must be a terminal for the screen; "
                    "use --headless (with --keys and --screen) to run without one");
  }
  return std::make_unique<TerminalPresenter>();
}

}  // namespace machine
