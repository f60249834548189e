/*
 * Edits FAT12 and FAT16 structures in an image file by byte offset. The constructor works out the
 * layout once from the boot sector, and the other methods turn entries and cluster numbers into
 * offsets for Peek and Poke. File contents are not cached, so a read sees earlier writes, but a
 * change to the boot sector does not alter the layout already held. The setters are const because
 * they change the file and not the object.
 */
#include "tests/support/raw_fat_image.h"

#include <stdexcept>

#include "machine/core/little_endian.h"
#include "tests/support/fat_test_support.h"

namespace kestrum::test {

RawFatImage::RawFatImage(std::string path) : path_(std::move(path)) {
  const std::string boot = Peek(0, 512);
  const uint32_t bytesPerSector = machine::Le16(boot, 11);
  const uint32_t sectorsPerCluster = static_cast<uint8_t>(boot[13]);
  const uint32_t reserved = machine::Le16(boot, 14);
  fatCount_ = static_cast<uint8_t>(boot[16]);
  const uint32_t rootEntries = machine::Le16(boot, 17);
  const uint32_t fatSectors = machine::Le16(boot, 22);
  uint32_t sectors = machine::Le16(boot, 19);
  if (sectors == 0) sectors = machine::Le32(boot, 32);
  // FAT32 has zero in the 16-bit FAT size and root entry fields, so it is turned away here. The
  // check also keeps the division by the cluster size below from dividing by zero.
  if (bytesPerSector == 0 || sectorsPerCluster == 0 || fatSectors == 0 || rootEntries == 0) {
    throw std::runtime_error(path_ + " has no FAT12 or FAT16 boot sector");
  }
  fatOffset_ = uint64_t{reserved} * bytesPerSector;
  fatBytes_ = uint64_t{fatSectors} * bytesPerSector;
  rootOffset_ = fatOffset_ + fatCount_ * fatBytes_;
  dataOffset_ = rootOffset_ + uint64_t{rootEntries} * 32;
  clusterBytes_ = sectorsPerCluster * bytesPerSector;
  const uint64_t clusters = (uint64_t{sectors} * bytesPerSector - dataOffset_) / clusterBytes_;
  // The cluster count alone decides the width: 2880 sectors with data from byte 16896 give 2847
  // clusters, hence FAT12.
  fatBits_ = clusters < 4085 ? 12 : 16;
}

uint64_t RawFatImage::Entry(const std::string& name11, const std::string& folder11) const {
  return EntryOffset(path_, name11, folder11);
}

uint16_t RawFatImage::FirstCluster(uint64_t entry) const {
  return machine::Le16(Peek(entry + 26, 2), 0);
}

void RawFatImage::SetFirstCluster(uint64_t entry, uint16_t cluster) const {
  std::string two(2, '\0');
  machine::PutLe16(reinterpret_cast<uint8_t*>(two.data()), cluster);
  Poke(entry + 26, two);
}

void RawFatImage::SetAttribute(uint64_t entry, uint8_t attribute) const {
  Poke(entry + 11, std::string(1, static_cast<char>(attribute)));
}

// FAT12 packs two entries into three bytes: an even cluster takes the low
// 12 bits of the word at 3/2 of its number, an odd one the high 12 bits.
uint64_t RawFatImage::FatEntryOffset(uint32_t cluster, int copy) const {
  const uint64_t within = fatBits_ == 12 ? uint64_t{cluster} * 3 / 2 : uint64_t{cluster} * 2;
  // Two bytes are read or written at this offset, so both must lie within one copy; otherwise the
  // access would run into the next copy or the root directory.
  if (within + 2 > fatBytes_) throw std::runtime_error("cluster beyond the FAT");
  return fatOffset_ + static_cast<uint64_t>(copy) * fatBytes_ + within;
}

// `copy` must be a real index here; kEveryCopy has a meaning only in SetFat.
uint16_t RawFatImage::Fat(uint32_t cluster, int copy) const {
  const uint16_t word = machine::Le16(Peek(FatEntryOffset(cluster, copy), 2), 0);
  if (fatBits_ == 16) return word;
  return (cluster & 1) ? static_cast<uint16_t>(word >> 4) : static_cast<uint16_t>(word & 0x0FFF);
}

void RawFatImage::SetFat(uint32_t cluster, uint16_t value, int copy) const {
  for (uint32_t c = 0; c < fatCount_; ++c) {
    if (copy != kEveryCopy && static_cast<uint32_t>(copy) != c) continue;
    const uint64_t at = FatEntryOffset(cluster, static_cast<int>(c));
    uint16_t word = value;
    if (fatBits_ == 12) {
      // The word shares four bits with a neighbouring entry, which must survive. Setting odd
      // cluster 5 to 0xFFF in a word of 0x1234 gives 0xFFF4, keeping the low 4 that belongs to
      // cluster 4.
      const uint16_t old = machine::Le16(Peek(at, 2), 0);
      word = (cluster & 1) ? static_cast<uint16_t>((old & 0x000F) | ((value & 0x0FFF) << 4))
                           : static_cast<uint16_t>((old & 0xF000) | (value & 0x0FFF));
    }
    std::string two(2, '\0');
    machine::PutLe16(reinterpret_cast<uint8_t*>(two.data()), word);
    Poke(at, two);
  }
}

uint64_t RawFatImage::ClusterOffset(uint32_t cluster) const {
  // `cluster` must be at least 2, the first data cluster, or the unsigned subtraction wraps.
  return dataOffset_ + uint64_t{cluster - 2} * clusterBytes_;
}

std::string RawFatImage::Peek(uint64_t offset, size_t count) const {
  return PeekBytes(path_, offset, count);
}

void RawFatImage::Poke(uint64_t offset, const std::string& bytes) const {
  PokeBytes(path_, offset, bytes);
}

}  // namespace kestrum::test
