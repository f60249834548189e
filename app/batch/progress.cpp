#include "app/batch/progress.h"

namespace kestrum::batch {

namespace {

constexpr int kBarCells = 30;
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

}  // namespace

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
                     " " + ResultName(outcome.verdict.result) + " " + item.given;
  if (outcome.infections > 0) line += " (" + Infections(outcome.infections) + ")";
  if (!outcome.verdict.why.empty()) line += ": " + outcome.verdict.why;
  std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
}

void Progress::MoreInfections(long more) {
  infections_ += more;
}

void Progress::Tick() {
  if (terminal_ && std::chrono::steady_clock::now() - lastDraw_ >= kRedrawEvery) Draw();
}

void Progress::Draw() {
  const auto now = std::chrono::steady_clock::now();
  lastDraw_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const double rate = elapsed > 0 ? static_cast<double>(done_) / elapsed : 0;
  const size_t filled = items_ == 0 ? kBarCells : done_ * kBarCells / items_;
  std::string bar(filled, '#');
  bar.resize(kBarCells, '.');
  const std::string left =
      rate > 0 ? ClockText(static_cast<double>(items_ - done_) / rate) + " left" : "--:-- left";
  char rateText[32];
  std::snprintf(rateText, sizeof rateText, "%.1f", rate);
  std::fprintf(out_, "\r[%s] %zu/%zu items, %s, %s items/s, %s\x1b[K", bar.c_str(), done_, items_,
               Infections(infections_).c_str(), rateText, left.c_str());
  std::fflush(out_);
  drawn_ = true;
}

void Progress::Finish() {
  if (!terminal_ || !drawn_) return;
  Draw();
  std::fprintf(out_, "\n");
  std::fflush(out_);
}

}  // namespace kestrum::batch
