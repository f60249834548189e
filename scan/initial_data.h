#pragma once
// The program's initial data that an installation writes into the program
// file: the download site the banner names, and the hand-off stage (0 none).
// The machine fills them in when it loads the program; the values here are
// those of a copy that was never installed.
#include <cstdint>
#include <string>

namespace kestrum {

inline std::string InstalledSite = "ftp.corvantine.example";
inline uint8_t InstalledHandoff = 0;

}  // namespace kestrum
