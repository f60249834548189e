/*
 * Answers two INT 2Fh installation checks from flags copied into the handler when it is installed.
 */
#include "machine/dos/multiplex.h"

#include "machine/core/interrupts.h"

namespace machine {

void InstallMultiplex(Interrupts& interrupts, MultiplexAnswers answers) {
  interrupts.Install(0x2F, [answers](Registers& r) {
    if (r.ax == 0x1600) {
      // 0A03h puts major version 3 in AL and minor version 10 in AH.
      r.ax = answers.windows ? 0x0A03 : 0x1600;
      if (!answers.windows) r.set_al(0);
    } else if (r.ax == 0x1000) {
      r.set_al(answers.share ? 0xFF : 0x00);
    }
  });
}

}  // namespace machine
