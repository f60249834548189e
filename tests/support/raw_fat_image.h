#pragma once
// Test support: a disk editor for FAT12 and FAT16 images made by the tools,
// to set up what the tools cannot make (damaged chains, odd attribute bits,
// entries that point anywhere). The layout is read from the boot sector;
// every change goes straight into the image file.
#include <cstdint>
#include <string>

namespace kestrum::test {

class RawFatImage {
 public:
  // Throws when the image has no FAT12 or FAT16 boot sector to go by.
  explicit RawFatImage(std::string path);

  int FatBits() const { return fatBits_; }
  // The offset of the 32-byte entry `name11` ("NAME    EXT") in the root
  // directory, or in the first cluster of the root's folder `folder11`;
  // throws when there is none.
  uint64_t Entry(const std::string& name11, const std::string& folder11 = {}) const;
  uint16_t FirstCluster(uint64_t entry) const;
  void SetFirstCluster(uint64_t entry, uint16_t cluster) const;
  void SetAttribute(uint64_t entry, uint8_t attribute) const;

  static constexpr int kEveryCopy = -1;
  // The FAT entry of `cluster` in copy `copy` (0 is the first).
  uint16_t Fat(uint32_t cluster, int copy = 0) const;
  // Sets it in every copy, or in `copy` alone.
  void SetFat(uint32_t cluster, uint16_t value, int copy = kEveryCopy) const;

  uint64_t RootOffset() const { return rootOffset_; }
  uint64_t ClusterOffset(uint32_t cluster) const;
  uint32_t ClusterBytes() const { return clusterBytes_; }

  std::string Peek(uint64_t offset, size_t count) const;
  void Poke(uint64_t offset, const std::string& bytes) const;

 private:
  uint64_t FatEntryOffset(uint32_t cluster, int copy) const;

  std::string path_;
  int fatBits_ = 0;
  uint32_t fatCount_ = 0;
  uint64_t fatOffset_ = 0, fatBytes_ = 0, rootOffset_ = 0, dataOffset_ = 0;
  uint32_t clusterBytes_ = 0;
};

}  // namespace kestrum::test
