#pragma once
// The machine settings of `--machine FILE` and `--set KEY=VALUE`, typed.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "machine/core/clock.h"
#include "machine/core/write_gate.h"
#include "machine/drives/archive/unpack_limits.h"
#include "machine/drives/drive_policy.h"

namespace machine {

enum class DisplayType : uint8_t { kMono = 0, kCga = 1, kMcga = 2, kEga = 3, kVga = 4, kPga = 5 };
enum class VsafeMode : uint8_t { kNone, kInt13, kInt16 };

struct Settings {
  uint8_t dosMajor = 6, dosMinor = 22;
  uint16_t memoryKb = 640;
  uint8_t videoMode = 3;
  DisplayType display = DisplayType::kVga;
  bool mouse = true;
  bool windows = false;
  bool share = false;
  VsafeMode vsafe = VsafeMode::kNone;
  uint8_t modelByte = 0xFC;
  std::optional<uint8_t> cmosDiskTypes;  // empty: from the --hdd images
  std::string memoryImage;               // empty: none
  std::optional<ClockStart> clock;       // empty: host time
  // With no fixed start: host time as it is, or with waits that take no real
  // time ("fast"); unset, the machine chooses (fast where nobody watches).
  std::optional<bool> clockFast;
  std::array<std::optional<int64_t>, 26> freeBytes{};  // free.X
  uint8_t handoff = 0;
  bool sound = true;
  // Host drives read the files of the folders being scanned ahead, on threads.
  bool readAhead = true;
  std::string site = "ftp.corvantine.example";
  // What a container may unpack into memory (unpack_member_limit, unpack_total_limit).
  UnpackLimits unpack;
  // Misbehaviour that makes the program's defences visible.
  uint32_t infectOnExec = 0;
  std::array<uint32_t, 26> leakBytes{};  // leak.X
  bool residentPattern = false;
  std::array<uint16_t, 26> failCode{};  // fail.X: 0 none, else 154..158 or 162
  // Cut-off and failure of one write to a host file or image (0: never).
  uint64_t crashAfterWrites = 0;
  uint64_t failAfterWrites = 0;
  write_gate::FailKind failWriteKind = write_gate::FailKind::kIo;

  static int DriveIndex(char letter) { return (letter & 0xDF) - 'A'; }
  // free.X, leak.X and fail.X of drive `letter`; none for a letter off A-Z.
  DrivePolicySettings DrivePolicyFor(char letter) const;
};

// Applies one `key = value`; throws HostError(64) naming the key for an unknown
// key or a malformed value.
void ApplySetting(Settings& settings, const std::string& key, const std::string& value);
// Reads a settings file: one `key = value` a line, `#` or `;` comments.
void LoadSettingsFile(Settings& settings, const std::string& path);

}  // namespace machine
