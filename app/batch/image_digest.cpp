/*
 * Hashes a file in pieces of at most 1 MiB, so memory use does not grow with its size. A read
 * error or a raised stop flag ends the loop with `error` set, and no digest is returned then,
 * since one over part of the file would look like a valid hash.
 */
#include "app/batch/image_digest.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kestrum::batch {

std::string FileSha256(const std::string& path, std::string& error, const std::atomic<bool>* stop) {
  error.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = std::strerror(errno);
    return {};
  }
  sha256_ctx ctx;
  sha256_init(&ctx);
  std::vector<uint8_t> buffer(1 << 20);
  for (;;) {
    // Checked before each read, so a stop waits for one piece at most.
    if (stop && stop->load(std::memory_order_relaxed)) {
      error = "stopped";
      break;
    }
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      break;
    }
    if (n == 0) break;
    sha256_update(&ctx, static_cast<size_t>(n), buffer.data());
  }
  ::close(fd);
  if (!error.empty()) return {};
  std::array<uint8_t, SHA256_DIGEST_SIZE> digest{};
  sha256_digest(&ctx, digest.size(), digest.data());
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const uint8_t b : digest) {
    // High half first: 0x3A gives '3', then 'a'.
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

}  // namespace kestrum::batch
