#pragma once
// INT 2Fh, the multiplex interrupt: the installation checks of Windows
// (AX = 1600h: AL = 0 none, else its major version) and of SHARE (AX = 1000h:
// AL = FFh installed). Any other function leaves the registers as they are.
namespace machine {

class Interrupts;

struct MultiplexAnswers {
  bool windows = false;
  bool share = false;
};

void InstallMultiplex(Interrupts& interrupts, MultiplexAnswers answers);

}  // namespace machine
