#include "scan/select_target.h"

#include <string>
#include <utility>
#include <vector>

#include "rtl/dos_calls.h"
#include "rtl/files.h"
#include "rtl/halt.h"
#include "rtl/io_result.h"
#include "scan/program_body.h"
#include "scan/program_state.h"
#include "system/disk_access.h"
#include "system/environment.h"
#include "ui/input.h"

namespace kestrum {

namespace {

constexpr size_t kMaxString = 255;
constexpr size_t kMaxReportDir = 67;

bool Contains(const std::string& text, const char* what) {
  return text.find(what) != std::string::npos;
}

// Cuts the first occurrence of `what`; true when there was one.
bool CutFirst(std::string& text, const std::string& what) {
  const size_t at = text.find(what);
  if (at == std::string::npos) return false;
  text.erase(at, what.size());
  return true;
}

// The parameters joined with nothing between them, each "-" remembered by
// where it stands in the joined text.
std::string JoinParameters(std::vector<std::pair<size_t, size_t>>& dashes) {
  std::string joined;
  const int count = rtl::ParamCount();
  for (int i = 1; i <= count; ++i) {
    const std::string param = rtl::ParamStr(i);
    if (param == "-") dashes.emplace_back(joined.size(), 1);
    joined += param;
  }
  return joined;
}

// The diskette is tested below DOS before anything is written to it: its boot
// sector is read, then written back unchanged.
void TestDiskette(char letter) {
  const auto drive = static_cast<uint8_t>(letter - 'A');
  SectorIO('R', drive, 0, 0, 1, 1);
  if (!DiskOpOK) {
    ShortNotice("Invalid target drive, or drive not ready.");
    rtl::Halt(0);
  }
  SectorIO('W', drive, 0, 0, 1, 1);
  if (!DiskOpOK) {
    NoReport = true;
    WriteProtected = true;
  }
}

}  // namespace

void SelectTarget() {
  VirusActive = false;

  std::vector<std::pair<size_t, size_t>> dashes;
  std::string optionText = UpperString(JoinParameters(dashes));
  if (Contains(optionText, "/COMP")) rtl::Halt(0);

  TopOnly = !dashes.empty();
  // From the back, so that the earlier positions stay valid.
  for (auto it = dashes.rbegin(); it != dashes.rend(); ++it) optionText.erase(it->first, 1);
  if (optionText.size() > kMaxString) optionText.resize(kMaxString);

  if (Contains(optionText, "*") || Contains(optionText, "?") ||
      (Contains(optionText, ".") && !Contains(optionText, "..") && !Contains(optionText, " ."))) {
    MaskMode = true;
  }
  // With a mask, "/EX" is no option: it stays in the text and in the mask.
  if (!MaskMode && CutFirst(optionText, "/EX")) ExecOnly = true;
  if (CutFirst(optionText, "/R")) RemoveMode = true;

  // A bare drive means its root, not its current directory.
  if (optionText.size() == 2 && optionText[1] == ':') optionText += '\\';

  std::string result = rtl::FExpand(optionText);
  if (result.size() > kMaxString) result.resize(kMaxString);
  if (result.size() > 3 && result.back() == '\\') result.pop_back();
  TargetPath = result;
  TargetRoot = result.substr(0, 3);
  TargetDrive = TargetPath.empty() ? '\0' : TargetPath[0];

  InfectedCount = 0;
  FilesProcessed = 0;

  ProbeDrive(TargetDrive);
  if (DriveRemote) {
    // On a network drive only executables are examined, and a mask is not
    // taken apart: the whole text is the directory to walk.
    ExecOnly = true;
    MaskMode = false;
  }
  if (TargetDrive > LastDrive) {
    ShortNotice("Specified drive not available.");
    rtl::Halt(0);
  }
  // Anything that does not expand to drive, colon and backslash is refused
  // without a word (an expansion that failed gives no usable path either).
  if (result.size() < 3 || result[1] != ':' || result[2] != '\\') rtl::Halt(0);

  if (MaskMode) {
    if (result.size() < 4) rtl::Halt(0);
    const size_t last = result.rfind('\\');
    TargetPath = result.substr(0, last);
    if (TargetPath.size() == 2) TargetPath += '\\';
    FileMask = result.substr(last + 1);
  }

  const char letter = UpCaseLetter(TargetRoot[0]);
  TargetRoot = std::string(1, letter) + ":\\";

  if (letter == 'A' || letter == 'B') {
    const std::string current = rtl::GetDir(0);
    if (!current.empty() && UpCaseLetter(current[0]) == letter) {
      // Started from the very diskette that is to be scanned: the user swaps
      // it for the one to verify.
      SoundRise();
      LongNotice("Insert the diskette to verify and press a key!");
    }
  }

  if (!ProbeDrive(letter) || DriveRemote || DriveSubst) {
    ReportDir = HomeDir.substr(0, kMaxReportDir);
  } else {
    ReportDir = TargetRoot;
  }

  if (letter >= 'A' && letter < 'C') TestDiskette(letter);

  if (IsNetworkSystemDir(TargetPath)) rtl::Halt(0);
  // A target directory that does not exist is caught when the pass starts.
  rtl::ChDir(TargetPath);
  rtl::ChDir(StartDir);
  (void)rtl::IoResult();
}

}  // namespace kestrum
