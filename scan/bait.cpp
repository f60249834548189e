#include "scan/bait.h"

#include <array>
#include <cstdint>

#include "rtl/dos_calls.h"
#include "rtl/files.h"
#include "rtl/io_result.h"
#include "scan/program_body.h"
#include "scan/program_state.h"
#include "scan/report.h"
#include "system/environment.h"

namespace kestrum {

namespace {

constexpr std::array<uint8_t, 3> kBaitCode = {0x90, 0xCD, 0x20};  // NOP; INT 20h
constexpr std::array<uint8_t, 3> kBaitTail = {0xCD, 0x19, 0x20};  // INT 19h; a space
constexpr int32_t kUntouchedBaitSize = 6;
// A drawn name that already names a file is followed by further draws from
// the same generator, so that the bait never truncates a file of the user's
// and the test still runs. Names repeat only after billions of draws; the
// bound only keeps a drive that claims every name from holding the run.
constexpr int kNameDraws = 10000;

// The run time's linear congruential generator, seeded from the time of day.
uint32_t RandSeed = 0;

void Randomize() {
  const rtl::Time t = rtl::GetTime();
  RandSeed = (uint32_t{t.hour} << 24) | (uint32_t{t.minute} << 16) | (uint32_t{t.second} << 8) |
             t.hundredths;
}

uint16_t Random(uint16_t range) {
  RandSeed = RandSeed * 0x08088405u + 1u;
  return static_cast<uint16_t>((uint64_t{RandSeed} * range) >> 32);
}

bool InBaitCharacterSet(uint16_t code) {
  return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') ||
         (code >= 'a' && code <= 'z') || (code >= 128 && code <= 254 && code != 0xE5);
}

bool NameInUse(const std::string& path) {
  rtl::SearchRec rec;
  rtl::FindFirst(path, machine::attr::kAnyFile, rec);
  return rtl::DosError == 0;
}

// Eight characters of the bait set from the generator as it stands.
std::string DrawBaitName() {
  std::string name;
  while (name.size() < 8) {
    uint16_t code = 0;
    do {
      code = Random(255);
    } while (!InBaitCharacterSet(code));
    name.push_back(static_cast<char>(code));
  }
  return name;
}

}  // namespace

std::string MakeBaitName() {
  Randomize();
  return DrawBaitName();
}

void BaitTest() {
  if (WriteProtected) return;
  if (VsafeResident()) return;
  rtl::IoResult();

  ExpectedFree = TargetDriveFree();

  std::string name = MakeBaitName();
  int draws = 1;
  while (NameInUse(HomeDir + name) || NameInUse(HomeDir + name + ".COM")) {
    if (draws++ == kNameDraws) return;
    name = DrawBaitName();
  }
  const std::string bait = HomeDir + name;
  const std::string baitCom = bait + ".COM";

  // The bait is written, run and touched again with read/write opens, whatever
  // mode the program's other opens use.
  const uint8_t savedMode = rtl::FileOpenMode;
  rtl::FileOpenMode = rtl::kOpenReadWrite;
  rtl::File f;
  rtl::Assign(f, bait);
  rtl::Rewrite(f);
  rtl::BlockWrite(f, kBaitCode.data(), kBaitCode.size());
  rtl::Close(f);
  const uint16_t created = rtl::IoResult();
  if (created == rtl::io_code::kDiskFull) {
    LongNotice("No room for report.");
    NoReport = true;
    rtl::Erase(bait);
    rtl::IoResult();
    rtl::FileOpenMode = savedMode;
    return;
  }

  // From here every error is passed over, but remembered: after one the bait
  // stays on the disk.
  bool failed = false;
  auto Note = [&failed] { failed = rtl::IoResult() != 0 || failed; };
  rtl::Rename(bait, baitCom);
  Note();
  rtl::Exec(baitCom, name);  // its outcome is not looked at
  rtl::Assign(f, baitCom);
  rtl::Reset(f);
  Note();
  if (f.open) {
    rtl::Seek(f, static_cast<uint32_t>(rtl::FileSize(f)));
    rtl::BlockWrite(f, kBaitTail.data(), kBaitTail.size());
    rtl::Close(f);
  }
  Note();
  rtl::Rename(baitCom, bait);
  Note();

  std::array<uint8_t, 3> head{};
  uint32_t headRead = 0;
  rtl::Assign(f, bait);
  rtl::Reset(f);
  Note();
  if (f.open) {
    BaitSize = rtl::FileSize(f);
    headRead = rtl::BlockRead(f, head.data(), head.size());
    rtl::Close(f);
  }
  Note();
  rtl::FileOpenMode = savedMode;

  // A virus active in memory shows in the bait it touched: grown or shrunk,
  // or its first bytes changed. Only a bait that went through every step
  // without an error is judged; a failed step says nothing about a virus.
  if (created == 0 && !failed) {
    VirusActive = BaitSize != kUntouchedBaitSize || headRead != head.size() || head != kBaitCode;
  }
  if (!failed) {
    rtl::Erase(bait);
    rtl::IoResult();
  }
}

}  // namespace kestrum
