/*
 * Shows how far a batch has come: a bar redrawn in place on a terminal, otherwise one line per
 * finished item. ItemDone and Tick both lead to Draw, which measures the window, has ProgressLine
 * build the text and notes the time that Tick's rate limit is measured from. Infections reach the
 * bar's total through MoreInfections alone; ItemDone does not add the outcome's count.
 */
#include "app/batch/progress.h"

#include <stdint.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "app/batch/shown_text.h"

namespace kestrum::batch {

namespace {

constexpr size_t kBarCells = 30;
constexpr size_t kFewestBarCells = 5;  // below this the bar is left out

// The columns of the terminal `out` shows on, read anew at each draw so
// that a resized window is followed; 0 when it is not known.
size_t Columns(FILE* out) {
  struct winsize size {};
  if (::ioctl(::fileno(out), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

}  // namespace

// Rounds to the nearest second, so 59.6 gives `1:00` and 3599.5 gives `1:00:00`; a negative count
// shows as `0:00`.
std::string ClockText(double seconds) {
  const long s = seconds < 0 ? 0 : static_cast<long>(seconds + 0.5);
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  }
  return text;
}

std::string Infections(long count) {
  return std::to_string(count) + (count == 1 ? " infection" : " infections");
}

Progress::Progress(size_t items, bool terminal, FILE* out)
    : items_(items), terminal_(terminal), out_(out), start_(std::chrono::steady_clock::now()) {}

void Progress::ItemDone(const Item& item, const ItemOutcome& outcome) {
  ++done_;
  if (terminal_) {
    Draw();
    return;
  }
  std::string line = "kestrum batch: " + std::to_string(done_) + "/" + std::to_string(items_) +
                     " " + ResultName(outcome.verdict.result) + " " + Escaped(item.given);
  if (outcome.infections > 0) line += " (" + Infections(outcome.infections) + ")";
  if (!outcome.verdict.why.empty()) line += ": " + Escaped(outcome.verdict.why);
  std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
}

void Progress::MoreInfections(long more) {
  infections_ += more;
}

void Progress::Tick() {
  if (terminal_ && std::chrono::steady_clock::now() - lastDraw_ >= kRedrawEvery) Draw();
}

std::string ProgressLine(size_t done, size_t items, long infections, double elapsed,
                         size_t columns) {
  // `done` must not exceed `items`, as the subtraction below is unsigned. With no time elapsed or
  // nothing done the rate is 0 and the time left is shown as unknown.
  const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
  const std::string left =
      rate > 0 ? ClockText(static_cast<double>(items - done) / rate) + " left" : "--:-- left";
  char rateText[32];
  std::snprintf(rateText, sizeof rateText, "%.1f", rate);
  const std::string counts = std::to_string(done) + "/" + std::to_string(items) + " items, " +
                             Infections(infections) + ", " + rateText + " items/s, " + left;
  // The last column is kept free: a line that fills it wraps on some terminals.
  const size_t room = columns == 0 ? SIZE_MAX : columns - 1;
  size_t cells = kBarCells;
  if (counts.size() + 3 + cells > room) {
    // The 3 is for the brackets and the space. With 70 characters of counts, 80 columns leave room
    // for 79 and so a bar of 6 cells; 78 columns would leave 4, too few, and the bar is dropped.
    cells = room > counts.size() + 3 ? room - counts.size() - 3 : 0;
  }
  if (cells < kFewestBarCells) return counts.substr(0, room);
  const size_t filled = items == 0 ? cells : done * cells / items;
  std::string bar(filled, '#');
  bar.resize(cells, '.');
  return "[" + bar + "] " + counts;
}

void Progress::Draw() {
  const auto now = std::chrono::steady_clock::now();
  lastDraw_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const std::string line = ProgressLine(done_, items_, infections_, elapsed, Columns(out_));
  // The carriage return goes back over the old line, and the escape sequence erases what a longer
  // one left behind.
  std::fprintf(out_, "\r%s\x1b[K", line.c_str());
  std::fflush(out_);
  drawn_ = true;
}

void Progress::Finish() {
  // With no bar drawn there is no line to end, and a newline would only leave a blank one.
  if (!terminal_ || !drawn_) return;
  Draw();
  std::fprintf(out_, "\n");
  std::fflush(out_);
}

}  // namespace kestrum::batch
