#pragma once
// What a FAT drive and its open files share: the volume, the directories read
// so far (kept, and changed in place as they are written through; at most a
// few hundred and a few megabytes, those used last), the clock for time
// stamps, and path resolution.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "machine/drives/fat/fat_dir.h"
#include "machine/drives/fat/fat_volume.h"

namespace machine::fat {

// Fills a DOS packed time and date for a stamp.
using StampClock = std::function<void(uint16_t& time, uint16_t& date)>;

// The names of a path, as views into it (empty names are dropped).
using PathParts = std::vector<std::string_view>;
PathParts SplitPath(std::string_view path);

class FatContext {
 public:
  FatContext(std::unique_ptr<FatVolume> volume, StampClock clock);

  FatVolume& volume() { return *volume_; }
  void Now(uint16_t& time, uint16_t& date) const;

  // Directories held at most, besides the root and those in use, and the
  // bytes they may hold together (a directory can be up to 2 MB long).
  static constexpr size_t kMaxDirectories = 256;
  static constexpr size_t kMaxHeldBytes = size_t{8} << 20;
  // The bytes of the directories held now.
  size_t HeldBytes() const;

  // The directory whose first cluster is `firstCluster` (0: root), cached.
  FatError GetDirectory(uint32_t firstCluster, std::shared_ptr<Directory>& out);
  // A removed directory's clusters may be reused for anything.
  void Forget(uint32_t firstCluster);
  // After a change to dir.bytes: a new listing and stamp.
  void Touched(Directory& dir);
  // Walks `count` components of `parts` from the root; each must be a
  // directory (kPathNotFound otherwise). A subdirectory that points back at
  // itself or at a directory above it is damage, not a path.
  DosResult WalkDirectories(const PathParts& parts, size_t count, std::shared_ptr<Directory>& out);
  // The directory a path names, walked from the root. The last walk that
  // succeeded is kept, by the path as given, until a directory changes, so
  // that the files of one folder do not walk the same path again.
  DosResult WalkPath(std::string_view path, std::shared_ptr<Directory>& out);
  // Changes one short entry in place and writes its sector through.
  FatError UpdateEntry(uint32_t dirCluster, uint32_t index,
                       const std::function<void(uint8_t*)>& change);

 private:
  // What an interrupted run of the driver can leave on the volume, put
  // right in memory before the first change: clusters that no entry reaches,
  // and a file's clusters past what its size needs, are given back. On a
  // volume with anything else wrong (a broken or shared chain, a file longer
  // than its chain) nothing is changed.
  void Tidy();

  std::unique_ptr<FatVolume> volume_;
  StampClock clock_;
  // Lets go of the directories used longest ago that nothing else holds:
  // everything they hold is on the disk already.
  void Trim();
  bool OverBound() const { return dirs_.size() > kMaxDirectories || heldBytes_ > kMaxHeldBytes; }
  void Hold(uint32_t firstCluster, std::shared_ptr<Directory> dir);

  struct Held {
    std::shared_ptr<Directory> dir;
    uint64_t used = 0;
  };
  std::map<uint32_t, Held> dirs_;
  // Their bytes as they were read; counted again at each trim, as a
  // directory grows by a cluster at a time.
  size_t heldBytes_ = 0;
  // The path of the last walk and the directory it led to (held, so never
  // trimmed while kept here).
  struct LastWalk {
    std::string path;
    std::shared_ptr<Directory> dir;
  };
  LastWalk lastWalk_;
  uint64_t uses_ = 0;
  uint64_t nextStamp_ = 1;
};

}  // namespace machine::fat
