/*
 * Tells what format a host file has by opening it, reading its head and handing those bytes to
 * DetectFormat. When the head is all zeros, the rest of the file is scanned with the same
 * descriptor, so that a blank image is told apart from one whose data starts later. Failures come
 * back as text in the result and are not thrown. A separate step turns a detected format into the
 * wording a user sees.
 */
#include "machine/disk/file_format.h"

#include "machine/disk/diskette_archive.h"
#include "machine/disk/virtual_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "machine/core/host_calls.h"

namespace machine {

namespace {

constexpr size_t kChunk = 64 * 1024;

// Reads up to `bytes` at `offset`; the count read, or -1 with errno set.
ssize_t ReadUpTo(int fd, uint8_t* out, size_t bytes, uint64_t offset) {
  // pread may return less than asked, so the loop goes on until the buffer is full or the file
  // ends. A count below `bytes` therefore means end of file.
  size_t got = 0;
  while (got < bytes) {
    const ssize_t n =
        host_calls::Counted(::pread(fd, out + got, bytes - got, static_cast<off_t>(offset + got)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Whether every byte from `offset` to the end is zero; holes are skipped.
// -1 with errno set when the file cannot be read.
int ZerosFrom(int fd, uint64_t offset, uint64_t size) {
  std::vector<uint8_t> chunk(kChunk);
  while (offset < size) {
    const off_t data = ::lseek(fd, static_cast<off_t>(offset), SEEK_DATA);
    if (data < 0 && errno == ENXIO) return 1;  // only a hole to the end
    // An lseek failure other than ENXIO leaves offset where it was, and the scan reads on from
    // there.
    if (data >= 0) offset = static_cast<uint64_t>(data);
    // In a file that has grown, the next data may lie past the measured size; without this check
    // size - offset would wrap around.
    if (offset >= size) return 1;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, size - offset));
    const ssize_t n = ReadUpTo(fd, chunk.data(), want, offset);
    if (n < 0) return -1;
    if (n == 0) return 1;  // cut shorter since it was measured
    if (!std::all_of(chunk.begin(), chunk.begin() + n, [](uint8_t b) { return b == 0; })) {
      return 0;
    }
    offset += static_cast<uint64_t>(n);
  }
  return 1;
}

}  // namespace

FileFormat DetectFileFormat(const std::string& path) {
  FileFormat out;
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the S_ISREG test then
  // turns it away.
  const int fd =
      host_calls::Counted(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd < 0) {
    out.error = std::strerror(errno);
    return out;
  }
  struct stat st {};
  const bool stated = host_calls::Counted(::fstat(fd, &st)) == 0;
  if (!stated || !S_ISREG(st.st_mode)) {
    out.error = stated ? "not a regular file" : std::strerror(errno);
    host_calls::Counted(::close(fd));
    return out;
  }
  out.size = static_cast<uint64_t>(st.st_size);
  std::vector<uint8_t> head(kFormatHeadBytes);
  const ssize_t got = ReadUpTo(fd, head.data(), head.size(), 0);
  if (got < 0) {
    out.error = std::strerror(errno);
  } else {
    // A file that grew or shrank since fstat is taken as read.
    const uint64_t size =
        static_cast<size_t>(got) < head.size() ? static_cast<uint64_t>(got) : out.size;
    out.format = DetectFormat(head.data(), static_cast<size_t>(got), size);
    if (out.format.zeroHead) {
      // The scan starts where the head ended. If the head held the whole file, got equals out.size
      // and the answer is 1 without another read.
      const int zeros = ZerosFrom(fd, static_cast<uint64_t>(got), out.size);
      if (zeros < 0) {
        out.error = std::strerror(errno);
      } else if (zeros == 1) {
        out.format.kind = FormatKind::kBlank;
        out.format.name = "a blank image (all zeros)";
        out.format.zeroHead = false;
      }
    }
  }
  host_calls::Counted(::close(fd));
  return out;
}

std::string NotOpenedReason(const DetectedFormat& format) {
  switch (format.kind) {
    case FormatKind::kUnknown:
    case FormatKind::kFatVolume:
    case FormatKind::kPartitionedDisk:
      return {};
    case FormatKind::kBlank:
      return format.name + ", with no disk on it";
    default:
      break;
  }
  if (IsVirtualDiskFormat(format.kind) || format.kind == FormatKind::kIso9660 ||
      IsDisketteArchive(format.kind)) {
    return format.name + " holding no usable DOS disk";
  }
  if (IsUnopenedDiskFormat(format.kind)) {
    return format.name + ", a format that KESTRUM does not open";
  }
  return format.name + ", not a disk image";
}

}  // namespace machine
