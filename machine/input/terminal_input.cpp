// Seam: terminal input comes with the second landing of the presenter work.
#include "machine/input/terminal_input.h"

namespace machine {

void TerminalInput::ReadPending(std::vector<TerminalEvent>&) {}
void TerminalInput::Wait(int) {}
void TerminalInput::Decode(std::vector<TerminalEvent>&, bool) {}

}  // namespace machine
