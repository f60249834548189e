/*
 * Walks a folder tree depth first and tallies its work in one FloorResult passed down by
 * reference. WalkDir recurses through the callback it gives VisitFolder; a folder that won't open
 * is skipped, but the attempt is counted. FloorMatches checks head and size first, sparing most
 * files the extra read.
 */
#include "floor_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include "floor_walk_visit.h"

namespace bench {

bool FloorMatches(int fd, const uint8_t* head, ssize_t got, off_t size, FloorResult& result) {
  if (got < 3 || head[0] != 0xE9) return false;
  const uint32_t d = head[1] | (head[2] << 8);
  // With size 10000 and head E9 14 1E, d is 7700 and distance 2300, so the probe reads at 7707.
  const off_t distance = size - static_cast<off_t>(d);
  if (distance <= 2250 || distance >= 2500) return false;
  uint8_t probe[4];
  ++result.hostCalls;
  if (::pread(fd, probe, 4, static_cast<off_t>(d) + 7) != 4) return false;
  return probe[0] == 0x90 && probe[1] == 0x51 && probe[2] == 0xBE && probe[3] == 0x01;
}

namespace {

// Depth first, in listing order, as the program walks.
void WalkDir(int dirFd, FloorResult& result) {
  VisitFolder(dirFd, result, [&](const char* name) {
    ++result.hostCalls;
    const int sub = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY);
    if (sub >= 0) WalkDir(sub, result);
  });
}

}  // namespace

FloorResult FloorWalk(const std::string& root) {
  FloorResult result;
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  ++result.hostCalls;
  if (fd >= 0) WalkDir(fd, result);
  return result;
}

}  // namespace bench
