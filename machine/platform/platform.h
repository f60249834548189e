#pragma once
// The program's one door into the machine: the parts of the PC its run time
// may use, and nothing more. The machine that runs the program fills it; the
// run time fetches it in one place (rtl/platform.cpp). The integration
// service is reached through Interrupts (INT 2Fh) with the numbers of
// machine/integration.
#include <string>
#include <vector>

namespace machine {

class Dos;
class Interrupts;
class Kit;
class Memory;
class Ports;

struct Platform {
  Dos& dos;
  Kit& kit;
  Interrupts& interrupts;
  Ports& ports;
  Memory& memory;
  // Parameter 0 as DOS hands it over: the DOS path of the program file.
  const std::string& programPath;
  // Parameters 1 to n.
  const std::vector<std::string>& programArgs;
};

// The platform of the machine the program runs on; throws HostError when no
// machine runs. Set by the machine (nullptr when it goes).
const Platform& CurrentPlatform();
void SetCurrentPlatform(const Platform* platform);

}  // namespace machine
