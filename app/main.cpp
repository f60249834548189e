#include <cstring>

#include "app/batch/batch_main.h"
#include "app/launcher.h"

int main(int argc, char** argv) {
  // `kestrum batch ...` is a host program of its own that runs kestrum
  // children; it never starts the machine in this process.
  if (argc > 1 && std::strcmp(argv[1], "batch") == 0) {
    return kestrum::batch::RunBatch(argc - 1, argv + 1);
  }
  return kestrum::app::RunLauncher(argc, argv);
}
