#pragma once
// A synthetic DOS disk for the scan benchmark: folders five levels deep, files
// with the names, sizes and first bytes of DOS programs and their data, and a
// few files that carry the signature bytes in inert filler.
#include <cstdint>
#include <string>

namespace bench {

struct TreeSpec {
  uint32_t files = 100000;
  uint32_t folders = 2000;
  uint32_t maxDepth = 5;
  uint32_t seed = 1995;
  // Without carriers, each carrier is a near miss instead (the same names
  // and sizes): a tree that remove mode leaves as it is, run after run.
  bool carriers = true;
};

struct TreeStats {
  uint32_t files = 0;
  uint32_t folders = 0;
  uint32_t matches = 0;  // files that carry the signature
  uint64_t bytes = 0;    // apparent size (the files are sparse past their heads)
};

// Builds the tree under root (which must not exist yet).
TreeStats GenerateTree(const std::string& root, const TreeSpec& spec);

}  // namespace bench
