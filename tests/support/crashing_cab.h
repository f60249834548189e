#pragma once
// A malformed cab (two files, a CFDATA block that lies) on which Debian's
// libarchive 3.6.2 crashes while it unpacks the first file: the program must
// survive it. Made here, byte by byte; it holds no program.
#include <string>

namespace kestrum::test {

std::string CrashingCab();

}  // namespace kestrum::test
