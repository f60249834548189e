#pragma once
// Plain records exchanged between the DOS services and their callers.
#include <cstdint>
#include <memory>
#include <string>

namespace machine {

struct DirListing;

namespace attr {
inline constexpr uint8_t kReadOnly = 0x01;
inline constexpr uint8_t kHidden = 0x02;
inline constexpr uint8_t kSystem = 0x04;
inline constexpr uint8_t kVolume = 0x08;
inline constexpr uint8_t kDirectory = 0x10;
inline constexpr uint8_t kArchive = 0x20;
inline constexpr uint8_t kAnyFile = 0x3F;
}  // namespace attr

// One directory entry as a directory search returns it. Names are code page
// 437 bytes in DOS form: "NAME.EXT", upper case, "." and ".." as they are.
struct DirEntry {
  std::string name;
  uint8_t attr = 0;
  uint16_t time = 0;  // DOS packed time: hhhhhmmmmmmsssss (seconds / 2)
  uint16_t date = 0;  // DOS packed date: yyyyyyymmmmddddd (year - 1980)
  uint32_t size = 0;
};

// INT 21h function 36h: free disk space.
struct DiskSpace {
  uint16_t sectorsPerCluster = 0;
  uint16_t freeClusters = 0;
  uint16_t bytesPerSector = 0;
  uint16_t totalClusters = 0;
  int64_t FreeBytes() const { return int64_t{sectorsPerCluster} * bytesPerSector * freeClusters; }
};

// Open modes, INT 21h function 3Dh AL: access in bits 0-2, sharing in 4-6.
namespace open_mode {
inline constexpr uint8_t kRead = 0;
inline constexpr uint8_t kWrite = 1;
inline constexpr uint8_t kReadWrite = 2;
inline constexpr uint8_t AccessOf(uint8_t mode) {
  return mode & 0x07;
}
}  // namespace open_mode

struct DosVersion {
  uint8_t major = 6;
  uint8_t minor = 22;
};

struct DosDate {
  uint16_t year = 1980;
  uint8_t month = 1, day = 1, weekday = 2;  // weekday 0 = Sunday
};

struct DosTime {
  uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

enum class SeekOrigin : uint8_t { kStart = 0, kCurrent = 1, kEnd = 2 };

// The search record of find-first / find-next (the DTA). Each level of a
// recursive search keeps its own. The fields after `found` belong to the DOS.
struct FindRecord {
  DirEntry found;
  // DOS-private search state.
  uint8_t drive = 0;      // 0 = A
  std::string directory;  // normalised directory on that drive, "\" or "\DIR\SUB"
  std::string pattern;    // name pattern, 8.3 wildcard form
  uint8_t attrMask = 0;
  uint32_t nextIndex = 0;  // position in the directory's entry list
  uint64_t listingStamp = 0;
  // The directory snapshot the search walks: a search goes on over the entries
  // as they were at find-first, as a search on a FAT disk goes on by slot.
  std::shared_ptr<const DirListing> listing;
};

}  // namespace machine
