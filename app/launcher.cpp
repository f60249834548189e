// Seam: the host command line comes with the launcher work.
#include "app/launcher.h"

#include <iostream>

namespace kestrum::app {

int RunLauncher(int, char**) {
  std::cerr << "kestrum: the launcher is not built yet\n";
  return 70;
}

}  // namespace kestrum::app
