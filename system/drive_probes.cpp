/*
 * Asks DOS about drive letters: which is the last that answers, and whether a drive is remote or
 * substituted. DriveAnswers tests a letter by changing to it and back, while ProbeDrive and
 * IsNetworkSystemDir query a drive without leaving the current one.
 */
#include <string>

#include "rtl/dos_calls.h"
#include "rtl/files.h"
#include "rtl/io_result.h"
#include "rtl/ioctl.h"
#include "system/environment.h"
#include "ui/input.h"

namespace kestrum {

namespace {

constexpr uint16_t kSubstBit = 0x8000;
constexpr uint16_t kRemoteBit = 0x1000;
constexpr size_t kPathMax = 67;

}  // namespace

void FindLastDrive() {
  for (char letter = 'Z'; letter >= 'A'; --letter) {
    if (DriveAnswers(letter)) {
      LastDrive = letter;
      return;
    }
  }
}

bool DriveAnswers(char letter) {
  const std::string saved = rtl::GetDir(0).substr(0, kPathMax);
  // Drops any older error, so that the result read below belongs to this change of drive alone.
  rtl::IoResult();
  rtl::ChDir(std::string(1, letter) + ":");
  const bool answers = rtl::IoResult() == 0;
  // The way back runs whatever the test gave, and its error is dropped.
  rtl::ChDir(saved);
  rtl::IoResult();
  return answers;
}

bool ProbeDrive(char letter) {
  // Drive numbers count from 1: 'C' is 0x43 and gives 3.
  const auto drive = static_cast<uint8_t>(static_cast<uint8_t>(UpCaseLetter(letter)) - 0x40);
  uint16_t dx = 0;
  const bool known = rtl::DriveIsRemote(drive, dx);
  DriveSubst = known && (dx & kSubstBit) != 0;
  DriveRemote = known && (dx & kRemoteBit) != 0;
  return known;
}

bool IsNetworkSystemDir(const std::string& path) {
  std::string full = UpperString(rtl::FExpand(path.substr(0, kPathMax))).substr(0, kPathMax);
  if (full.empty()) return false;
  const auto drive = static_cast<uint8_t>(static_cast<uint8_t>(full[0]) - 0x40);
  uint16_t dx = 0;
  if (!rtl::DriveIsRemote(drive, dx) || (dx & kRemoteBit) == 0) return false;
  // Skips the letter and colon and compares a prefix, so F:\SYSTEM\LOGIN passes too.
  return full.compare(2, 7, "\\SYSTEM") == 0;
}

}  // namespace kestrum
