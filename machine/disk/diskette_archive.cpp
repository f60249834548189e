// The ImageDisk, TeleDisk and CopyQM adapter: libdsk.
#include "machine/disk/diskette_archive.h"

#include <fcntl.h>
#include <libdsk.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "machine/core/host_error.h"
#include "machine/core/little_endian.h"
#include "machine/core/unique_fd.h"
#include "machine/disk/memory_image.h"

namespace machine {

namespace {

constexpr size_t kMostBytes = size_t{8} << 20;  // larger than any diskette archive
constexpr unsigned kMostCylinders = 86, kMostHeads = 2, kMostSectors = 40;

[[noreturn]] void Refuse(const std::string& name, const std::string& why) {
  throw HostError(host_status::kDataError,
                  "the diskette image " + name + " cannot be read: " + why);
}

// ImageDisk: "IMD ", a comment up to 1Ah, then tracks: mode, cylinder,
// head (with flags for optional maps), sector count, size code, the maps,
// and a record per sector whose type says whether data, one repeated
// byte, or nothing follows.
std::string ImdDamage(const std::vector<uint8_t>& b) {
  size_t at = 4;
  while (at < b.size() && b[at] != 0x1A) ++at;
  if (at >= b.size()) return "its comment never ends";
  ++at;
  while (at < b.size()) {
    if (at + 5 > b.size()) return "a track header is cut short";
    const uint8_t mode = b[at], cylinder = b[at + 1], head = b[at + 2], sectors = b[at + 3],
                  size = b[at + 4];
    at += 5;
    if (mode > 5 || cylinder >= kMostCylinders || (head & 0x3F) >= kMostHeads ||
        sectors > kMostSectors || size > 6) {
      return "a track header holds impossible values";
    }
    const size_t maps = size_t{sectors} * (1 + ((head & 0x80) ? 1 : 0) + ((head & 0x40) ? 1 : 0));
    if (at + maps > b.size()) return "a track's sector maps are cut short";
    at += maps;
    const size_t sectorBytes = size_t{128} << size;
    for (unsigned s = 0; s < sectors; ++s) {
      if (at >= b.size()) return "a track's sectors are cut short";
      const uint8_t type = b[at++];
      if (type > 8) return "a sector record of an unknown type";
      if (type == 0) continue;
      const size_t data = (type % 2 == 1) ? sectorBytes : 1;
      if (at + data > b.size()) return "a sector's data is cut short";
      at += data;
    }
  }
  return {};
}

uint16_t TeleDiskCrc(const uint8_t* p, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= static_cast<uint16_t>(p[i] << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0xA097)
                           : static_cast<uint16_t>(crc << 1);
    }
  }
  return crc;
}

// Standard output is the findings record's when it is "-": while libdsk
// works, whatever it prints goes nowhere.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, 1);
    if (null >= 0) ::close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    if (saved_ >= 0) {
      ::dup2(saved_, 1);
      ::close(saved_);
    }
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_ = -1;
};

void NoReport(const char*) {}
void NoReportEnd() {}

// A geometry to read the boot sector by: cylinder 0, head 0, sector 1.
DSK_GEOMETRY ProbeGeometry() {
  DSK_GEOMETRY g{};
  g.dg_sidedness = SIDES_ALT;
  g.dg_cylinders = 80;
  g.dg_heads = 2;
  g.dg_sectors = 18;
  g.dg_secbase = 1;
  g.dg_secsize = 512;
  g.dg_datarate = RATE_HD;
  g.dg_rwgap = 0x1B;
  g.dg_fmtgap = 0x54;
  return g;
}

// The geometry a DOS boot sector's parameter block gives, when it is a
// diskette's: 512-byte sectors, 1 or 2 heads, at most 40 sectors a track
// and 86 cylinders, a whole number of cylinders.
bool DosGeometry(const uint8_t* boot, DSK_GEOMETRY& g) {
  const unsigned bytes = Le16(boot + 11);
  const unsigned perTrack = Le16(boot + 0x18);
  const unsigned heads = Le16(boot + 0x1A);
  unsigned total = Le16(boot + 0x13);
  if (total == 0) total = Le32(boot + 0x20);
  if (bytes != 512 || perTrack == 0 || perTrack > kMostSectors || heads == 0 ||
      heads > kMostHeads || total == 0 || total % (perTrack * heads) != 0) {
    return false;
  }
  const unsigned cylinders = total / (perTrack * heads);
  if (cylinders == 0 || cylinders > kMostCylinders) return false;
  g.dg_cylinders = cylinders;
  g.dg_heads = heads;
  g.dg_sectors = perTrack;
  return true;
}

const char* DriverOf(FormatKind kind) {
  switch (kind) {
    case FormatKind::kImd:
      return "imd";
    case FormatKind::kTeleDisk:
      return "tele";
    default:
      return "copyqm";
  }
}

}  // namespace

std::string DisketteArchiveDamage(const std::vector<uint8_t>& bytes, FormatKind kind) {
  if (bytes.size() > kMostBytes) return "larger than any diskette image";
  switch (kind) {
    case FormatKind::kImd:
      if (bytes.size() < 4 || std::memcmp(bytes.data(), "IMD ", 4) != 0) return "no IMD signature";
      return ImdDamage(bytes);
    case FormatKind::kTeleDisk:
      if (bytes.size() < 12 || TeleDiskCrc(bytes.data(), 10) != Le16(bytes.data() + 10)) {
        return "its header's check sum is wrong";
      }
      return {};
    case FormatKind::kCopyQm: {
      if (bytes.size() < 133) return "its header is cut short";
      unsigned sum = 0;
      for (size_t i = 0; i < 133; ++i) sum += bytes[i];
      return (sum & 0xFF) == 0 ? std::string() : "its header's check sum is wrong";
    }
    default:
      return "not a diskette archive";
  }
}

std::shared_ptr<ImageFile> OpenDisketteArchive(const std::vector<uint8_t>& bytes, FormatKind kind,
                                               const std::string& name) {
  if (const std::string damage = DisketteArchiveDamage(bytes, kind); !damage.empty()) {
    Refuse(name, damage);
  }
  // A private copy: libdsk may write to the file it is given.
  UniqueFd copy(::memfd_create("kestrum-dsk", MFD_CLOEXEC));
  if (copy.get() < 0) Refuse(name, std::strerror(errno));
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(copy.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Refuse(name, std::strerror(n < 0 ? errno : ENOSPC));
    done += static_cast<size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(copy.get());
  std::vector<uint8_t> raw;
  std::string why;
  {
    QuietStdout quiet;
    dsk_reportfunc_set(NoReport, NoReportEnd);
    DSK_PDRIVER drive = nullptr;
    dsk_err_t e = dsk_open(&drive, path.c_str(), DriverOf(kind), nullptr);
    // The geometry comes from the diskette's own boot sector, checked here:
    // libdsk's guess of it trusts numbers it reads and divides by them.
    DSK_GEOMETRY g = ProbeGeometry();
    std::vector<uint8_t> sector(8192);
    if (e == DSK_ERR_OK) e = dsk_pread(drive, &g, sector.data(), 0, 0, 1);
    if (e != DSK_ERR_OK) {
      why = dsk_strerror(e);
    } else if (!DosGeometry(sector.data(), g)) {
      why = "its geometry is no DOS diskette's";
    } else {
      for (dsk_pcyl_t c = 0; c < g.dg_cylinders && why.empty(); ++c) {
        for (dsk_phead_t h = 0; h < g.dg_heads && why.empty(); ++h) {
          for (dsk_psect_t s = 0; s < g.dg_sectors; ++s) {
            e = dsk_pread(drive, &g, sector.data(), c, h, g.dg_secbase + s);
            if (e != DSK_ERR_OK) {
              why = "cylinder " + std::to_string(c) + " head " + std::to_string(h) + " sector " +
                    std::to_string(g.dg_secbase + s) + ": " + dsk_strerror(e);
              break;
            }
            raw.insert(raw.end(), sector.begin(), sector.begin() + 512);
          }
        }
      }
    }
    if (drive) dsk_close(&drive);
  }
  if (!why.empty()) Refuse(name, why);
  return MemoryImageFile(raw, name);
}

}  // namespace machine
