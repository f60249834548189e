#include <string>

#include "rtl/dos_calls.h"
#include "rtl/halt.h"
#include "system/disk_access.h"
#include "system/environment.h"
#include "system/self_integrity.h"
#include "ui/input.h"
#include "ui/kit_calls.h"
#include "ui/screen_setup.h"

namespace kestrum {

namespace {

constexpr size_t kHomeDirMax = 79;

// HomeDir: drive A when COMSPEC points there (or is missing), C:\ when the
// first hard disk has an active partition, else the program file's folder.
void SettleHomeDir() {
  const std::string comspec = UpperString(rtl::GetEnv("COMSPEC"));
  if (comspec.empty() || static_cast<unsigned char>(comspec[0]) < 'C') {
    HomeDir = "A:\\";
  } else if (ActivePartitionFound) {
    HomeDir = "C:\\";
  } else {
    std::string dir, name, ext;
    rtl::FSplit(rtl::FExpand(rtl::ParamStr(0)), dir, name, ext);
    HomeDir = dir.substr(0, kHomeDirMax);
  }
  IniPath = HomeDir + "QZ.INI";
}

}  // namespace

void SystemStartup() {
  const uint16_t version = rtl::DosVersionWord();
  const uint16_t major = version & 0xFF;
  const uint16_t minor = version >> 8;
  DosVersion = static_cast<uint16_t>(major * 100 + minor);
  UnderOS2 = DosVersion >= 1000;
  if (DosVersion < 300) {
    ConsoleWriteLine("DOS 3.00 or higher is required.");
    rtl::Halt(0);
  }
  ForceRestore = false;
  DiskOpOK = false;
  AbnormalEnd = false;

  FindLastDrive();

  const rtl::Date date = rtl::GetDate();
  StartYear = date.year;
  StartMonth = date.month;
  StartDay = date.day;
  StartWeekday = date.weekday;

  AtClassMachine = rtl::Mem(0xF000, 0xFFFE) == 0xFC;

  rtl::Registers regs;
  regs.ax = 0x1600;
  rtl::Intr(0x2F, regs);
  WindowsRunning = regs.al() != 0;

  ProbeHardDisk(0x80);
  ProbeHardDisk(0x81);
  // Each call overwrites the flag, so after the loop it tells about disk 80h.
  for (int drive = 0x80 + HardDiskCount - 1; drive >= 0x80; --drive) {
    FindActivePartition(static_cast<uint8_t>(drive));
  }

  SettleHomeDir();
}

}  // namespace kestrum
