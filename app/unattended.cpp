#include "app/unattended.h"

namespace kestrum::app {

std::vector<machine::AnswerSpec> UnattendedAnswers(bool removeAll) {
  using When = machine::AnswerSpec::When;
  // Each text is a piece of the question as the screen shows it; the menu of
  // the disposal is known by its first choice.
  return {
      {"Another Diskette [Yes/No]?", "y", When::kFurtherDiskette},
      {"Another Diskette [Yes/No]?", "n", When::kNoFurtherDiskette},
      {"Proceed", removeAll ? "a Enter" : "s Enter", When::kAlways},
      {"Show the report now [Y/N]?", "n", When::kAlways},
      {"Kb are missing from DOS memory!", "n", When::kAlways},
      {"Insert the diskette to verify and press a key!", "Enter", When::kAlways},
      {"Not allowed under OS/2.", "Enter", When::kAlways},
      {"No room for report.", "Enter", When::kAlways},
      {"The virus is still ACTIVE. Reboot!", "Enter", When::kAlways},
      {"Program paused! Press space bar to resume.", "Space", When::kAlways},
      {"Press any key...", "Enter", When::kAlways},
  };
}

}  // namespace kestrum::app
