// The walk of one pass: the top directory's files first, then every
// subdirectory in post-order, each announced with its "Scanning " line.
#include "scan/walk.h"

#include "rtl/dos_calls.h"
#include "rtl/files.h"
#include "rtl/integration.h"
#include "rtl/io_result.h"
#include "scan/examine.h"
#include "scan/program_body.h"
#include "scan/program_state.h"
#include "system/environment.h"
#include "ui/kit_calls.h"
#include "ui/windows.h"

namespace kestrum {

std::string WithBackslash(const std::string& path) {
  if (!path.empty() && path.back() == '\\') return path;
  return path + '\\';
}

bool IsDirectoryToDescend(const std::string& name, uint8_t attr) {
  return (attr & 0x10) != 0 && (attr & 0xC8) == 0 && !name.empty() && name[0] != '.';
}

bool IsFileToExamine(uint8_t attr) {
  return (attr & 0x58) == 0;
}

bool IsFileToCount(uint8_t attr) {
  return (attr & 0xD8) == 0;
}

bool HasExecutableName(const std::string& name) {
  return name.find(".COM") != std::string::npos || name.find(".EXE") != std::string::npos ||
         name.find(".SYS") != std::string::npos;
}

void WalkTree(const std::string& path) {
  const std::string p = WithBackslash(path);
  if (!TopDone) {
    ScanDirectory(p);
    TopDone = true;
    if (TopOnly) {
      TopDone = false;
      return;
    }
  }

  // Each level keeps its own search record, so the nested walks below do not
  // disturb this level's place in its directory.
  rtl::SearchRec rec;
  rtl::FindFirst(p + "*.*", machine::attr::kAnyFile, rec);
  while (rtl::DosError == 0) {
    if (IsDirectoryToDescend(rec.name, rec.attr)) WalkTree(p + rec.name);
    rtl::FindNext(rec);
  }

  if (p.size() == 3 || p == TargetPath + '\\') {
    TopDone = false;
    return;
  }
  ScanDirectory(p);
  if (FilesToProcess != 0 && FilesToProcess != 0xFFFF && !TopOnly) DrawProgress();
}

void ScanDirectory(const std::string& path) {
  CurrentDir = path.substr(0, 255);
  if (CurrentDir.size() > 3 && CurrentDir.back() == '\\') CurrentDir.pop_back();
  if (IsNetworkSystemDir(CurrentDir)) return;
  rtl::ChDir(CurrentDir);
  if (rtl::IoResult() != 0) {
    // Too deep for DOS's 64-character directories, or gone since it was listed.
    rtl::NoteFolderLeftOut(CurrentDir);
    ClearCurrentLine();
    return;
  }
  ClearCurrentLine();
  ConsoleLine("Scanning " + CurrentDir);
  ScanFiles();
  PiggybackCheck();
  ClearCurrentLine();
}

void ScanFiles() {
  rtl::SearchRec rec;
  rec.name.clear();
  rtl::FindFirst(MaskMode ? FileMask : std::string("*.*"), machine::attr::kAnyFile, rec);
  // A failed first search leaves the name empty; any failure of a later step
  // ends the directory as if it had no more entries.
  while (rtl::DosError == 0 && !rec.name.empty()) {
    if (IsFileToExamine(rec.attr)) {
      rtl::SearchRec* const outer = CurrentEntry;
      CurrentEntry = &rec;
      ExamineFile();
      CurrentEntry = outer;
    }
    rtl::FindNext(rec);
  }
}

void ResetWalkState() {
  TopDone = false;
  ProgressMarks = {};
  LastInfected = 0;
  KeyCode = 0;
  CurrentEntry = nullptr;
}

}  // namespace kestrum
