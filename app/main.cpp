#include "app/launcher.h"

int main(int argc, char** argv) {
  return kestrum::app::RunLauncher(argc, argv);
}
