#pragma once
// Everything the launcher settles before the machine is built.
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "machine/drives/host/host_drive.h"
#include "machine/input/answers.h"

#include "machine/pc/settings.h"

namespace machine {

struct DriveSpec {
  char letter = 'C';
  // A host directory or an image file. For A: and B:, several entries form a
  // queue of diskettes: the first is in the drive at start.
  std::vector<std::string> paths;
  bool readOnly = false;
  bool remote = false;
  bool subst = false;
  // A container drive leaves out the disk images among its members (a
  // collection scans each of them as an item of its own).
  bool noImages = false;
  // A disk image inside a container, already unpacked by the process that
  // started this one (kestrum batch): a sealed memory-backed file open as
  // this descriptor holds the bytes of the path's last layer, and
  // `memberFormat` names the container's format. -1: the path is opened.
  int memberFd = -1;
  std::string memberFormat{};
};

struct HddSpec {
  int index = 0;  // BIOS disk 80h + index
  std::string image;
  bool readOnly = false;  // write-protected: every write fails as on a protected disk
};

class GuestReports;

// How the machine's refusals name the parts of the configuration: the
// launcher puts in the names its user gave them (its options).
struct ConfigNames {
  std::string drives = "the drive list";
  std::string hdds = "the hard disk list";
  std::string programDrive = "the program drive";
  std::string startDir = "the start directory";
};

struct MachineConfig {
  std::vector<DriveSpec> drives;      // no entry for C: means the host's current directory
  HostDriveBounds folderBounds = {};  // of every host folder drive (the defaults but in tests)
  std::vector<HddSpec> hdds;
  char programDrive = 0;   // 0: the first letter after the highest other drive
  std::string programDir;  // empty: the per-user data directory
  std::string startDir = "C:\\";
  std::vector<std::pair<std::string, std::string>> env;
  bool headless = false;
  std::string keys;  // the input script, as given to --keys
  // Tried in order once the script is used up (--answer, then --unattended).
  std::vector<AnswerSpec> answers;
  std::string screenFile, screenAttrsFile, screenLogFile;
  std::string screenshotFile, recordFile;  // --screenshot, --record
  Settings settings;
  std::vector<std::string> programArgs;  // the program's parameters 1 to n
  // Where a headless machine prints finished console lines; null: standard output.
  std::ostream* consoleOut = nullptr;
  // Where the machine hands what the program tells it through the
  // integration service (findings, messages, passes); null: nowhere.
  GuestReports* reports = nullptr;
  ConfigNames names;
};

}  // namespace machine
