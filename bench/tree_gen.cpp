/*
 * Builds a pseudo-random directory tree on the host and returns counts of what it made. Folders
 * come first, each under one already in the list, and the files are then scattered over that list,
 * root included. One generator seeded from the spec drives each choice in turn, so adding,
 * dropping or reordering a draw changes everything generated after it. File contents are decided
 * in memory as a head, an optional tail and a size, which WriteFile then puts on disk.
 */
#include "tree_gen.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

namespace fs = std::filesystem;

struct Folder {
  fs::path path;
  uint32_t depth;
};

constexpr std::array<uint8_t, 16> kComFirstBytes{0x2E, 0x56, 0x81, 0x8C, 0x90, 0x91, 0x96, 0xB4,
                                                 0xB8, 0xBC, 0xBD, 0xE8, 0xE9, 0xEA, 0xEB, 0xFF};

uint32_t Next(std::mt19937& rng) {
  return static_cast<uint32_t>(rng());
}

// The serial's last five digits are kept whole and the stem is cut to make room within eight
// characters: FORMAT with serial 123456 gives FOR23456. An empty ext adds no dot, as for folders.
std::string DosName(std::mt19937& rng, uint32_t serial, const char* ext) {
  static const char* const kStems[] = {"FORMAT", "EDIT",   "PKZIP",  "GAME", "SETUP", "UTIL",
                                       "README", "CONFIG", "DRIVER", "TOOL", "PLAY",  "DATA"};
  std::string stem = kStems[Next(rng) % std::size(kStems)];
  std::string num = std::to_string(serial % 100000);
  stem = stem.substr(0, 8 - std::min<size_t>(num.size(), 5)) + num;
  std::string name = stem.substr(0, 8);
  if (*ext) name += std::string(".") + ext;
  // One name in twelve is a host name a DOS drive must alias.
  if (Next(rng) % 12 == 0) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (Next(rng) % 2) name = "long file name " + name;
  }
  return name;
}

// A tail that would not fit inside size is not written, and a head longer than size is cut, so a
// 40-byte file gets 40 of the 128 head bytes. Failures throw only after the descriptor is closed.
void WriteFile(const fs::path& path, const std::vector<uint8_t>& head, uint32_t offset2,
               const std::vector<uint8_t>& tail, uint32_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path.string());
  bool ok = ::pwrite(fd, head.data(), std::min<size_t>(head.size(), size), 0) >= 0;
  if (!tail.empty() && offset2 + tail.size() <= size) {
    ok = ok && ::pwrite(fd, tail.data(), tail.size(), offset2) >= 0;
  }
  // Past the head (and the probe) the file is a hole: the scan only reads heads.
  ok = ok && ::ftruncate(fd, size) == 0;
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

TreeStats GenerateTree(const std::string& root, const TreeSpec& spec) {
  std::mt19937 rng(spec.seed);
  TreeStats stats;
  std::vector<Folder> folders{{fs::path(root), 0}};
  fs::create_directories(root);

  for (uint32_t i = 0; i < spec.folders; ++i) {
    const Folder* parent = nullptr;
    // Redraws until the parent may have children. This ends only if maxDepth is at least 1, so
    // that the root at depth 0 qualifies.
    do {
      parent = &folders[Next(rng) % folders.size()];
    } while (parent->depth >= spec.maxDepth);
    fs::path p = parent->path / DosName(rng, i, "");
    if (fs::exists(p)) p += std::to_string(i % 10);
    // A second clash drops the folder, so stats.folders can end up below spec.folders.
    if (fs::exists(p)) continue;
    fs::create_directory(p);
    // The push may reallocate the vector, so parent must not be used after it.
    folders.push_back({p, parent->depth + 1});
    ++stats.folders;
  }

  struct Kind {
    const char* ext;
    uint32_t weight;
  };
  static const Kind kKinds[] = {{"COM", 25}, {"EXE", 25}, {"SYS", 5},  {"OVL", 5}, {"DLL", 5},
                                {"TXT", 10}, {"DOC", 5},  {"BAT", 10}, {"DAT", 10}};
  uint32_t totalWeight = 0;
  for (const Kind& k : kKinds) totalWeight += k.weight;
  std::uniform_real_distribution<double> logSize(std::log(40.0), std::log(120000.0));

  for (uint32_t i = 0; i < spec.files; ++i) {
    uint32_t pick = Next(rng) % totalWeight;
    const Kind* kind = kKinds;
    while (pick >= kind->weight) pick -= (kind++)->weight;
    const Folder& folder = folders[Next(rng) % folders.size()];
    fs::path p = folder.path / DosName(rng, i, kind->ext);
    // The loop index makes the fallback name unique, so an earlier file is not overwritten.
    if (fs::exists(p)) p.replace_filename("X" + std::to_string(i) + "." + kind->ext);

    // Uniform in the logarithm: a size between 100 and 200 is as likely as one between 10000 and
    // 20000.
    uint32_t size = static_cast<uint32_t>(std::exp(logSize(rng)));
    std::vector<uint8_t> head(128);
    for (uint8_t& b : head) b = static_cast<uint8_t>(Next(rng));
    std::vector<uint8_t> tail;
    uint32_t tailAt = 0;
    const std::string ext = kind->ext;
    if (ext == "EXE" || ext == "OVL" || ext == "DLL") {
      head[0] = 'M';
      head[1] = 'Z';
    } else if (ext == "COM" || ext == "SYS") {
      head[0] = kComFirstBytes[Next(rng) % kComFirstBytes.size()];
      const uint32_t roll = Next(rng) % 1000;
      // With carriers off, these rolls fall to the next branch, which makes the same two draws, so
      // the rest of the tree stays the same.
      if (ext == "COM" && roll < 8 && spec.carriers) {
        // A carrier: a near jump to a target 2251 to 2499 bytes before the
        // end, and the four signature bytes behind it; the rest is filler.
        const uint32_t d = 200 + Next(rng) % 30000;
        size = d + 2251 + Next(rng) % 249;
        head[0] = 0xE9;
        head[1] = static_cast<uint8_t>(d & 0xFF);
        head[2] = static_cast<uint8_t>(d >> 8);
        tail = {0x90, 0x51, 0xBE, 0x01};
        // With d = 1000 the head starts E9 E8 03, the jump lands at 1003, the signature fills 1007
        // to 1010 and the size is 3251 to 3499.
        tailAt = d + 7;
        ++stats.matches;
      } else if (roll < 60) {
        // A near miss: the jump and the window, but other probe bytes.
        const uint32_t d = 200 + Next(rng) % 30000;
        size = d + 2251 + Next(rng) % 249;
        head[0] = 0xE9;
        head[1] = static_cast<uint8_t>(d & 0xFF);
        head[2] = static_cast<uint8_t>(d >> 8);
        // Only the last byte differs from the signature, so a scan must compare all four to reject
        // it.
        tail = {0x90, 0x51, 0xBE, 0x02};
        tailAt = d + 7;
      }
    } else {
      for (uint8_t& b : head) b = static_cast<uint8_t>(' ' + Next(rng) % 90);
    }
    WriteFile(p, head, tailAt, tail, size);
    ++stats.files;
    stats.bytes += size;
  }
  return stats;
}

}  // namespace bench
