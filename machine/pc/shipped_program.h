#pragma once
// The program file KESTRUM.EXE as the build made it, put on the program drive
// when it is missing there.
#include <cstdint>
#include <vector>

namespace machine {

const std::vector<uint8_t>& ShippedProgramFile();

}  // namespace machine
