/*
 * Decides whether a file carries one particular virus by its opening jump and four bytes near the
 * jump's target. ProbeOffset works out from the header and file size where those bytes lie, and
 * ProbeMatches compares them, so a caller can read just two small pieces. CarriesSignature runs
 * both steps on a file held in memory.
 */
#include "virus/signature.h"

#include <algorithm>
#include <cstdint>

namespace kestrum::virus {

namespace {

constexpr uint8_t kNearJump = 0xE9;
constexpr int32_t kWindowLow = 2250;   // exclusive
constexpr int32_t kWindowHigh = 2500;  // exclusive
constexpr uint16_t kProbeWord1 = 0x5190;
constexpr uint16_t kProbeWord2 = 0x01BE;
constexpr int32_t kProbeBehindTarget = 7;

uint16_t WordAt(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

}  // namespace

// With a size of 10000 and a displacement of 7600 the distance is 2400, inside the window, so the
// probe is at 7607.
std::optional<int32_t> ProbeOffset(std::span<const uint8_t> header, int32_t fileSize) {
  if (header.size() < kHeaderBytes || header[0] != kNearJump) return std::nullopt;
  const uint16_t displacement = WordAt(header, 1);
  const int32_t distance = fileSize - int32_t{displacement};
  if (distance <= kWindowLow || distance >= kWindowHigh) return std::nullopt;
  return int32_t{displacement} + kProbeBehindTarget;
}

bool ProbeMatches(std::span<const uint8_t> probe) {
  return probe.size() >= kProbeBytes && WordAt(probe, 0) == kProbeWord1 &&
         WordAt(probe, 2) == kProbeWord2;
}

bool CarriesSignature(std::span<const uint8_t> file) {
  const std::optional<int32_t> probe =
      ProbeOffset(file, static_cast<int32_t>(std::min<size_t>(file.size(), INT32_MAX)));
  if (!probe || static_cast<size_t>(*probe) + kProbeBytes > file.size()) return false;
  return ProbeMatches(file.subspan(static_cast<size_t>(*probe), kProbeBytes));
}

}  // namespace kestrum::virus
