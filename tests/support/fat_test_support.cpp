/*
 * Makes, fills, checks and patches FAT images for tests. Formatting, checking and bulk copying are
 * shell commands on the host, while MountFatImage opens an image through the driver for ReadWhole,
 * WriteWhole and ListingText. PeekBytes and PokeBytes bypass both and reach the image file by byte
 * offset, which EntryOffset can work out from the boot sector. Formatting, mounting and raw access
 * throw on failure; ReadWhole and WriteWhole hand drive errors back as DOS results.
 */
#include "tests/support/fat_test_support.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "machine/core/little_endian.h"
#include "machine/drives/fat/fat_drive.h"
#include "tests/support/shell.h"

namespace kestrum::test {

std::string Quote(const std::string& s) {
  return ShellQuote(s);
}

int Shell(const std::string& command) {
  return ShellStatus("MTOOLS_SKIP_CHECK=1 " + command);
}

std::string ShellOutput(const std::string& command) {
  return ShellCapture("MTOOLS_SKIP_CHECK=1 " + command);
}

void MakeFatImage(const std::string& path, uint32_t kilobytes, int fatBits,
                  const std::string& label) {
  // With -C mkfs.fat creates the file itself, so nothing may exist at `path` yet.
  const std::string cmd = "mkfs.fat -C -F " + std::to_string(fatBits) + " -n " + label + " " +
                          Quote(path) + " " + std::to_string(kilobytes) + " >/dev/null 2>&1";
  if (Shell(cmd) != 0) throw std::runtime_error("mkfs.fat failed: " + cmd);
}

bool FsckClean(const std::string& path, std::string* report) {
  // ShellOutput returns text and no status, so the shell prints fsck's exit status after the
  // report, where the search below finds it.
  const std::string out = ShellOutput("fsck.fat -n " + Quote(path) + " 2>&1; echo \"rc=$?\"");
  if (report) *report = out;
  return out.find("rc=0") != std::string::npos;
}

std::unique_ptr<machine::Drive> MountFatImage(const std::string& path, bool readOnly) {
  auto file = std::make_shared<machine::ImageFile>(path, readOnly);
  std::string why;
  auto drive = machine::MakeFatDrive(std::make_shared<machine::ImageDevice>(file), {}, why);
  if (!drive) throw std::runtime_error("mount failed: " + why);
  return drive;
}

machine::DosResult ReadWhole(machine::Drive& drive, const std::string& path, std::string& out) {
  std::unique_ptr<machine::OpenFile> file;
  if (auto r = drive.Open(path, machine::open_mode::kRead, file)) return r;
  out.clear();
  // 3000 is no multiple of 512, so successive reads start at different places in a sector (0, 440,
  // 368 and so on). A read error leaves the bytes read so far in `out`.
  std::string chunk(3000, '\0');
  for (;;) {
    uint32_t got = 0;
    if (auto r = file->Read(reinterpret_cast<uint8_t*>(chunk.data()), 3000, got)) return r;
    if (got == 0) break;
    out.append(chunk.data(), got);
  }
  return file->Close();
}

machine::DosResult WriteWhole(machine::Drive& drive, const std::string& path,
                              const std::string& bytes) {
  std::unique_ptr<machine::OpenFile> file;
  if (auto r = drive.Create(path, 0, file)) return r;
  uint32_t done = 0;
  if (auto r = file->Write(reinterpret_cast<const uint8_t*>(bytes.data()),
                           static_cast<uint32_t>(bytes.size()), done)) {
    return r;
  }
  // A write can succeed and still store fewer bytes than asked; that counts as a failure here.
  if (done != bytes.size()) return machine::dos_error::kAccessDenied;
  return file->Close();
}

std::string FormattedFatVolume(uint32_t sectors, uint8_t media) {
  constexpr uint32_t kRootEntries = 224;
  constexpr uint32_t kRootSectors = kRootEntries * 32 / 512;
  uint32_t perCluster = 1;
  while ((sectors / perCluster) >= 65525) perCluster *= 2;
  uint32_t fatSectors = 1, clusters = 0;
  int bits = 12;
  // The cluster count depends on the FAT's size and the FAT's size on the cluster count, so both
  // are worked out repeatedly from a guess of one sector. For 2880 sectors the first round gives
  // 2863 clusters and 9 FAT sectors, the second 2847 and again 9, which then stays. `sectors` must
  // be at least 17, or the unsigned subtraction wraps.
  for (int round = 0; round < 8; ++round) {
    clusters = (sectors - 1 - kRootSectors - 2 * fatSectors) / perCluster;
    bits = clusters < 4085 ? 12 : 16;
    fatSectors = ((clusters + 2) * static_cast<uint32_t>(bits) / 8 + 1 + 511) / 512;
  }
  std::string v(size_t{sectors} * 512, '\0');
  auto put16 = [&v](size_t at, uint32_t x) {
    machine::PutLe16(reinterpret_cast<uint8_t*>(v.data()) + at, static_cast<uint16_t>(x));
  };
  // Exactly 11 bytes replace 11, so the volume keeps its size and the fields below their offsets.
  v.replace(0, 11, "\xEB\x3C\x90KESTRUM ");
  put16(0x0B, 512);
  v[0x0D] = static_cast<char>(perCluster);
  put16(0x0E, 1);
  v[0x10] = 2;
  put16(0x11, kRootEntries);
  // A count too big for the 16-bit field leaves that field zero, which tells readers to take the
  // 32-bit one at 0x20, written here as two halves.
  if (sectors < 65536) {
    put16(0x13, sectors);
  } else {
    put16(0x20, sectors & 0xFFFF);
    put16(0x22, sectors >> 16);
  }
  v[0x15] = static_cast<char>(media);
  put16(0x16, fatSectors);
  put16(0x18, 18);
  put16(0x1A, 2);
  v[510] = '\x55';
  v[511] = '\xAA';
  // Entries 0 and 1 of each FAT copy are reserved: three bytes hold both in FAT12, four in FAT16.
  // The rest stays zero, meaning free clusters.
  for (uint32_t copy = 0; copy < 2; ++copy) {
    const size_t at = (1 + size_t{copy} * fatSectors) * 512;
    v[at] = static_cast<char>(media);
    v[at + 1] = '\xFF';
    v[at + 2] = '\xFF';
    if (bits == 16) v[at + 3] = '\xFF';
  }
  return v;
}

std::string Pattern(size_t bytes, uint32_t seed) {
  std::string s(bytes, '\0');
  // The multiplier is odd, so different seeds give different starting states, and adding 1 keeps
  // seed 0 from starting at zero.
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    // The low bits of this generator repeat after a few steps, so the byte is taken from bits 16
    // to 23.
    c = static_cast<char>(x >> 16);
  }
  return s;
}

std::string PeekBytes(const std::string& image, uint64_t offset, size_t count) {
  std::ifstream in(image, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string bytes(count, '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(count))) {
    throw std::runtime_error("cannot read " + image);
  }
  return bytes;
}

uint32_t Le16(const std::string& bytes, size_t at) {
  if (at + 1 >= bytes.size()) throw std::out_of_range("16-bit field past the end of the bytes");
  return machine::Le16(bytes, at);
}

std::string ListingText(machine::Drive& drive, const std::string& folder, bool sizes) {
  std::shared_ptr<const machine::DirListing> listing;
  if (drive.List(folder, listing) != 0) return "<no listing>";
  std::string out;
  for (const auto& e : listing->entries) {
    out += e.name;
    if (sizes) out += ":" + std::to_string(e.size);
    out += " ";
  }
  return out;
}

int CopyFoldersToImage(const std::string& tree, const std::string& image, int count,
                       const std::function<std::string(int)>& bytesOf) {
  for (int i = 0; i < count; ++i) {
    const std::filesystem::path folder = std::filesystem::path(tree) / ("S" + std::to_string(i));
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of the statement, so the file is complete before
    // mcopy reads it.
    std::ofstream(folder / "A.COM", std::ios::binary) << bytesOf(i);
  }
  // The shell expands * after the cd, so whatever else lies in `tree` is copied too, and a
  // relative `image` would be looked up from `tree`.
  return Shell("cd " + Quote(tree) + " && mcopy -s -Q -i " + Quote(image) + " * ::/");
}

void PokeBytes(const std::string& image, uint64_t offset, const std::string& bytes) {
  // Opening for both reading and writing keeps the existing contents and does not create a missing
  // file.
  std::fstream io(image, std::ios::binary | std::ios::in | std::ios::out);
  io.seekp(static_cast<std::streamoff>(offset));
  if (!io.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !io.flush()) {
    throw std::runtime_error("cannot write " + image);
  }
}

uint64_t EntryOffset(const std::string& image, const std::string& name11,
                     const std::string& folder11) {
  const std::string boot = PeekBytes(image, 0, 512);
  auto le16 = [&boot](size_t at) { return Le16(boot, at); };
  const uint32_t bps = le16(11), spc = static_cast<uint8_t>(boot[13]), reserved = le16(14);
  const uint32_t fats = static_cast<uint8_t>(boot[16]), rootEntries = le16(17), spf = le16(22);
  // The root follows the reserved sectors and the FAT copies, and the data follows the root. With
  // 1 reserved sector, 2 FATs of 9 sectors and 224 root entries, the root is at 19 * 512 = 9728
  // and the data at 9728 + 7168 = 16896.
  const uint64_t root = uint64_t{reserved + fats * spf} * bps;
  const uint64_t data = root + uint64_t{rootEntries} * 32;
  auto find = [&](uint64_t dir, uint32_t entries, const std::string& name) {
    const std::string bytes = PeekBytes(image, dir, size_t{entries} * 32);
    for (uint32_t i = 0; i < entries; ++i) {
      // A zero first byte marks the end of the entries in use, so nothing after it is searched.
      if (bytes[i * 32] == '\0') break;
      if (bytes.compare(i * 32, 11, name) == 0) return dir + i * 32;
    }
    throw std::runtime_error("no entry " + name + " in " + image);
  };
  if (folder11.empty()) return find(root, rootEntries, name11);
  const std::string entry = PeekBytes(image, find(root, rootEntries, folder11), 32);
  const uint32_t cluster = Le16(entry, 26);
  // Data clusters are numbered from 2, so cluster 2 starts right at `data`.
  return find(data + uint64_t{cluster - 2} * spc * bps, spc * bps / 32, name11);
}

}  // namespace kestrum::test
