/*
 * Collects standard input in pending_ and turns it into terminal events. ReadPending takes what
 * has arrived, then Decode consumes whole sequences from the front and leaves an unfinished tail
 * for the next call. The age of the last byte, kept in lastByte_, decides when such a tail is
 * final.
 */
#include "machine/terminal/terminal_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "machine/terminal/key_decoder.h"

namespace machine {

namespace {

// An ESC with nothing after it for this long is the Esc key, not the start of
// a sequence.
constexpr auto kEscapeTimeout = std::chrono::milliseconds(50);
constexpr int kEscapeTimeoutMs = 50;

bool Readable(int timeoutMs) {
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  // A hangup counts as readable, so that the read that follows meets the end and sets closed_.
  return poll(&fd, 1, timeoutMs) > 0 && (fd.revents & (POLLIN | POLLHUP)) != 0;
}

}  // namespace

void TerminalInput::ReadPending(std::vector<TerminalEvent>& events) {
  char buffer[256];
  while (Readable(0)) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      closed_ = true;
      break;
    }
    pending_.append(buffer, static_cast<size_t>(n));
    lastByte_ = std::chrono::steady_clock::now();
    // A long paste is decoded in portions; the rest waits for the next call.
    if (pending_.size() > 4096) break;
  }
  const bool final =
      !pending_.empty() && std::chrono::steady_clock::now() - lastByte_ >= kEscapeTimeout;
  Decode(events, final);
}

void TerminalInput::Wait(int timeoutMs) {
  if (closed_) return;
  Readable(pending_.empty() ? timeoutMs : kEscapeTimeoutMs);
}

void TerminalInput::Decode(std::vector<TerminalEvent>& events, bool final) {
  size_t at = 0;
  while (at < pending_.size()) {
    const DecodeResult r = DecodeTerminalInput(std::string_view(pending_).substr(at), final);
    if (r.status == DecodeResult::Status::kNeedMore) break;
    if (r.status == DecodeResult::Status::kAccept) events.push_back(r.event);
    at += r.consumed;
  }
  pending_.erase(0, at);
}

}  // namespace machine
