/*
 * Builds FAT12 diskette images in memory and saves them as sparse host files. WriteDiskette draws
 * names, sizes and heads from a generator seeded with the image number and feeds them to an Image,
 * which holds the sectors, one working FAT and the next free cluster. Allocate hands out clusters
 * in rising order, and Entry writes the directory record that points at them. Save comes last,
 * since it copies the working FAT into the image.
 */
#include "diskette_gen.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

constexpr uint32_t kSectors = 2880;
constexpr uint32_t kSector = 512;
constexpr uint32_t kFatSectors = 9;
constexpr uint32_t kRootEntries = 224;
constexpr uint32_t kRootStart = 1 + 2 * kFatSectors;
// The boot sector and two FATs fill sectors 0 to 18 and the root takes 224 * 32 / 512 = 14 more,
// so data starts at sector 33.
constexpr uint32_t kDataStart = kRootStart + kRootEntries * 32 / kSector;

struct File {
  std::string name;  // 11 characters, padded
  uint32_t size;
  std::vector<uint8_t> head;  // its first bytes; the rest is zeros
};

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

class Image {
 public:
  Image() : image_(kSectors * kSector, 0), fat_(kFatSectors * kSector, 0) {
    uint8_t* b = image_.data();
    b[0] = 0xEB, b[1] = 0x3C, b[2] = 0x90;
    std::memcpy(b + 3, "KESTRUMB", 8);
    Put16(b + 11, kSector);
    b[13] = 1;
    Put16(b + 14, 1);
    b[16] = 2;
    Put16(b + 17, kRootEntries);
    Put16(b + 19, kSectors);
    b[21] = 0xF0;
    Put16(b + 22, kFatSectors);
    Put16(b + 24, 18);
    Put16(b + 26, 2);
    b[38] = 0x29;
    std::memcpy(b + 43, "COLLECTION FAT12   ", 19);
    b[510] = 0x55, b[511] = 0xAA;
    // Entries 0 and 1 stand for no cluster, which is why next_ starts at 2. Together they give the
    // bytes F0 FF FF, the first repeating the media byte at offset 21.
    SetFat(0, 0xFF0);
    SetFat(1, 0xFFF);
  }

  // Puts a file's clusters and head in place; returns its first cluster.
  uint32_t Allocate(uint32_t bytes, const std::vector<uint8_t>& head) {
    // Rounds up, with one cluster even for zero bytes: 1300 bytes take 3 clusters, and with first
    // 10 the entries 10, 11 and 12 hold 11, 12 and 0xFFF, the end of the chain.
    const uint32_t clusters = std::max<uint32_t>(1, (bytes + kSector - 1) / kSector);
    const uint32_t first = next_;
    for (uint32_t i = 0; i < clusters; ++i)
      SetFat(first + i, i + 1 < clusters ? first + i + 1 : 0xFFF);
    next_ += clusters;
    // A file's clusters adjoin, so a head longer than a sector goes in with one copy; it must fit
    // the clusters taken above.
    if (!head.empty()) std::memcpy(Cluster(first), head.data(), head.size());
    return first;
  }

  void Entry(uint8_t* at, const std::string& name, uint8_t attr, uint32_t cluster, uint32_t size) {
    // Copies 11 bytes whatever the string's length, so name must hold at least that many, as
    // Name83 results do.
    std::memcpy(at, name.data(), 11);
    at[11] = attr;
    Put16(at + 22, 0x6000);                               // 12:00
    Put16(at + 24, ((1995 - 1980) << 9) | (6 << 5) | 5);  // 1995-06-05
    Put16(at + 26, cluster);
    Put32(at + 28, size);
  }

  uint8_t* Root(unsigned index) { return image_.data() + kRootStart * kSector + 32 * index; }
  uint8_t* Cluster(uint32_t cluster) {
    return image_.data() + (kDataStart + cluster - 2) * kSector;
  }

  // Writes only the sectors that hold anything: the host file is sparse.
  void Save(const std::string& path) {
    for (int copy = 0; copy < 2; ++copy) {
      std::memcpy(image_.data() + (1 + copy * kFatSectors) * kSector, fat_.data(), fat_.size());
    }
    // Written under a temporary name and renamed at the end, so path does not show a half-written
    // image if a run stops midway.
    const std::string temp = path + ".part";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Sets the full length first; the sectors skipped below then read back as zeros.
    if (fd < 0 || ::ftruncate(fd, kSectors * kSector) != 0) {
      throw std::runtime_error("cannot write " + temp);
    }
    static const std::array<uint8_t, kSector> kZero{};
    for (uint32_t s = 0; s < kSectors; ++s) {
      const uint8_t* sector = image_.data() + s * kSector;
      if (std::memcmp(sector, kZero.data(), kSector) == 0) continue;
      if (::pwrite(fd, sector, kSector, static_cast<off_t>(s) * kSector) != kSector) {
        throw std::runtime_error("cannot write " + temp);
      }
    }
    ::close(fd);
    std::filesystem::rename(temp, path);
  }

 private:
  // Packs two 12-bit entries into three bytes, keeping the neighbour's nibble in the byte they
  // share. Entry 3 starts at byte 4: setting it to 0x123 puts 3 in the high nibble of byte 4 and
  // 0x12 in byte 5.
  void SetFat(uint32_t n, uint32_t value) {
    uint8_t* p = fat_.data() + n * 3 / 2;
    if (n % 2 == 0) {
      p[0] = static_cast<uint8_t>(value);
      p[1] = static_cast<uint8_t>((p[1] & 0xF0) | ((value >> 8) & 0x0F));
    } else {
      p[0] = static_cast<uint8_t>((p[0] & 0x0F) | ((value << 4) & 0xF0));
      p[1] = static_cast<uint8_t>(value >> 4);
    }
  }

  std::vector<uint8_t> image_;
  std::vector<uint8_t> fat_;
  uint32_t next_ = 2;
};

std::string Name83(const std::string& base, const std::string& ext) {
  std::string name = base;
  name.resize(8, ' ');
  std::string e = ext;
  e.resize(3, ' ');
  return name + e;
}

// A small deterministic generator, so that every run makes the same images.
uint32_t Next(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  // Drops the low bits, which repeat after short periods in a generator taken modulo a power of
  // two.
  return state >> 8;
}

std::vector<uint8_t> ProgramHead(const std::string& ext, uint32_t& state) {
  if (ext == "EXE") return {'M', 'Z', 0x90, 0x00, 0x03, 0x00};
  if (ext == "COM") {
    // A near jump, as most COM programs start, that never matches the signature's probe.
    const uint32_t to = 0x100 + Next(state) % 0x400;
    return {0xE9, static_cast<uint8_t>(to), static_cast<uint8_t>(to >> 8), 0xB4, 0x09, 0xCD, 0x21};
  }
  return {'D', 'A', 'T', 'A', static_cast<uint8_t>(Next(state))};
}

// The signature's bytes in zero filler: a jump of 1000 bytes, the probe 7
// bytes past its end, the file 2300 bytes longer than the jump.
std::vector<uint8_t> CarrierHead() {
  std::vector<uint8_t> head(1011, 0);
  head[0] = 0xE9;
  head[1] = 1000 & 0xFF;
  head[2] = 1000 >> 8;
  const uint8_t probe[4] = {0x90, 0x51, 0xBE, 0x01};
  std::memcpy(head.data() + 1007, probe, 4);
  return head;
}

// Whether image `index` of the collection holds a carrier.
bool HasCarrier(unsigned index, const CollectionSpec& spec) {
  // Puts the carrier in mid-interval: with carrierEvery 100, images 50, 150, 250 and so on. The
  // test for zero must come first, as % would divide by it.
  return spec.carrierEvery > 0 && index % spec.carrierEvery == spec.carrierEvery / 2;
}

}  // namespace

bool WriteDiskette(const std::string& path, unsigned index, const CollectionSpec& spec) {
  Image image;
  uint32_t state = 0x9E3779B9u ^ index;
  static const char* kExts[] = {"COM", "EXE", "COM", "DAT", "TXT", "OVL", "SYS", "COM"};
  std::vector<File> root, games;
  for (unsigned i = 0; i < 10; ++i) {
    const std::string ext = kExts[Next(state) % 8];
    // Braces evaluate left to right, so the size is drawn before the head; another order would
    // change the images.
    root.push_back({Name83("FILE" + std::to_string(i), ext), 200 + Next(state) % 30000,
                    ProgramHead(ext, state)});
  }
  for (unsigned i = 0; i < 6; ++i) {
    const std::string ext = kExts[Next(state) % 8];
    games.push_back({Name83("GAME" + std::to_string(i), ext), 200 + Next(state) % 20000,
                     ProgramHead(ext, state)});
  }
  const bool carrier = HasCarrier(index, spec);
  // Added after the random draws, so a carrier leaves the image's other files as they would be
  // without it.
  if (carrier) games.push_back({Name83("CARRIER", "COM"), 1000 + 2300, CarrierHead()});

  unsigned slot = 0;
  for (const File& f : root)
    image.Entry(image.Root(slot++), f.name, 0x20, image.Allocate(f.size, f.head), f.size);
  // One cluster gives the folder 512 / 32 = 16 entries; the two dot entries, six games and a
  // carrier use nine.
  const uint32_t folder = image.Allocate(kSector, {});
  image.Entry(image.Root(slot++), Name83("GAMES", ""), 0x10, folder, 0);
  uint8_t* dir = image.Cluster(folder);
  image.Entry(dir, Name83(".", ""), 0x10, folder, 0);
  image.Entry(dir + 32, Name83("..", ""), 0x10, 0, 0);
  unsigned at = 2;
  for (const File& f : games) {
    const uint32_t first = image.Allocate(f.size, f.head);
    image.Entry(image.Cluster(folder) + 32 * at++, f.name, 0x20, first, f.size);
  }
  image.Save(path);
  return carrier;
}

unsigned EnsureCollection(const std::string& dir, const CollectionSpec& spec) {
  namespace fs = std::filesystem;
  const fs::path done = fs::path(dir) / ".complete";
  unsigned carriers = 0;
  const bool made = fs::exists(done);
  fs::create_directories(dir);
  for (unsigned i = 0; i < spec.images; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "d%05u.img", i);
    const fs::path path = fs::path(dir) / name;
    // Without the marker the images are all written again, since an earlier run may have stopped
    // partway; with it, just the missing ones are.
    if (!made || !fs::exists(path)) WriteDiskette(path.string(), i, spec);
    if (HasCarrier(i, spec)) ++carriers;
  }
  std::ofstream(done) << spec.images << "\n";
  return carriers;
}

}  // namespace bench
