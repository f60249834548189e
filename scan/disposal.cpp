// Disposal of an infected file in remove mode: the Proceed/Skip/All/Quit
// prompt, and the rename to the extension .KRX.
#include <string>

#include "rtl/dos_calls.h"
#include "rtl/files.h"
#include "rtl/integration.h"
#include "rtl/io_result.h"
#include "scan/detect.h"
#include "scan/examine.h"
#include "scan/program_state.h"
#include "scan/walk.h"
#include "ui/key_codes.h"
#include "ui/kit_calls.h"
#include "ui/menu.h"
#include "ui/screen_setup.h"
#include "ui/windows.h"

namespace kestrum {

namespace {

void FillDisposalMenu() {
  DisposalMenu = MenuRecord{};
  DisposalMenu.Left = 66;
  DisposalMenu.Top = 3;
  DisposalMenu.ItemFore = ColWhite;
  DisposalMenu.ItemBack = ColRed;
  DisposalMenu.FrameFore = ColLightRed;
  DisposalMenu.HotFore = ColYellow;
  DisposalMenu.HotBack = ColRed;
  DisposalMenu.BarFore = ColBlack;
  DisposalMenu.BarBack = ColLightGray;
  DisposalMenu.Count = 4;
  const char* const captions[4] = {"Proceed", "Skip", "All", "Quit"};
  for (size_t i = 0; i < 4; ++i) {
    MenuItem& item = DisposalMenu.Items[i];
    item.Caption = captions[i];
    item.HotPos = 1;
    item.Help.clear();
    item.HelpRow = 0;
  }
}

}  // namespace

void ShowInfectedLine(const std::string& name, const std::string& phrase,
                      const std::string& virus) {
  MoveCursor(1, CursorRow());
  ConsoleWrite("\r");
  ConsoleWrite(name.substr(0, 25) + phrase.substr(0, 25) + virus.substr(0, 25));
}

Disposal AskDisposal() {
  ShowInfectedLine(WorkFile.name, " is infected by ", VirusName);
  // Only Enter confirms: every other ending of the menu draws it again.
  uint16_t code = 0;
  do {
    FillDisposalMenu();
    DrawMenu(DisposalMenu, 1);
    code = RunMenu();
  } while (code != key::kEnter);
  const auto answer = static_cast<Disposal>(MenuResult);
  CloseWindows(1);
  return answer;
}

void RenameInfected() {
  rtl::Close(WorkFile);
  rtl::IoResult();
  // The new name comes from the bare name in the current directory, so that a
  // deep path cut to a program path's length never renames to a wrong name.
  std::string dir, name, ext;
  rtl::FSplit(WorkFile.name, dir, name, ext);
  const std::string newName = name + ".KRX";
  rtl::Rename(WorkFile.name, newName);
  Disposed = true;
  if (rtl::IoResult() == 0) {
    Outcome = ", renamed to *.KRX.";
    WorkFile.name = newName;
    const size_t slash = CurrentPath.rfind('\\');
    rtl::NoteFindingFate(rtl::Fate::kRenamed, CurrentPath.substr(0, slash + 1) + newName);
  } else {
    rtl::NoteFindingFate(rtl::Fate::kNotRestored);
  }
  rtl::IoResult();
}

}  // namespace kestrum
