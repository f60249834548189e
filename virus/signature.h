#pragma once
// The signature of "Big Morlap" as pure functions over a file's bytes: a near
// jump at the start, a jump target 2251 to 2499 bytes before the end of the
// file, and four fixed bytes 7 bytes behind the target.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kestrum::virus {

inline constexpr std::string_view kVirusName = "Big Morlap";
// The bytes that must be there to look for the probe (the near jump and its
// displacement), and the length of the probe.
inline constexpr size_t kHeaderBytes = 3;
inline constexpr size_t kProbeBytes = 4;

// Where the probe lies in a file of `fileSize` bytes that starts with
// `header`; none when the start is no near jump into the window (or the
// header is shorter than kHeaderBytes).
std::optional<int32_t> ProbeOffset(std::span<const uint8_t> header, int32_t fileSize);
// The probe's bytes are the virus's.
bool ProbeMatches(std::span<const uint8_t> probe);
// A whole file carries the signature.
bool CarriesSignature(std::span<const uint8_t> file);

}  // namespace kestrum::virus
