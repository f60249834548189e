#pragma once
// The floors of the benchmark: the least a scanner of this signature must do on
// a Linux tree. Walk, open each file of 100 bytes or more, read 30 bytes,
// apply the signature (reading the 4 probe bytes when the jump fits), close.
// They list folders with getdents64 themselves, so that every call is counted.
#include <cstdint>
#include <string>

namespace bench {

struct FloorResult {
  uint64_t files = 0;      // regular files seen
  uint64_t opened = 0;     // files opened and read
  uint64_t matches = 0;    // files carrying the signature
  uint64_t hostCalls = 0;  // system calls made, each counted where it is made
};

// One thread, depth first.
FloorResult FloorWalk(const std::string& root);

// `threads` threads sharing a queue of folders, each with a table of
// descriptors of its own (unshare(CLONE_FILES)), so that their opens and
// closes do not queue on one lock. A thread lists the folder it takes, queues
// the folders in it and reads its files.
FloorResult FloorWalkThreads(const std::string& root, unsigned threads);

}  // namespace bench
