/*
 * Gives the emulated disks sector access to an image, which is either a host file reached through
 * a descriptor or a DiskSource that decodes some other container. ImageFile works in bytes, owns
 * the descriptor or source and decides at construction whether writing is possible. ImageDevice
 * lays a window of sectors over a shared ImageFile, checks each request against that window and
 * turns the outcome into a SectorStatus. Several windows can share one file, and with it the
 * single block kept from the last read of that size.
 */
#include "machine/disk/image_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "machine/core/host_calls.h"
#include "machine/core/host_error.h"
#include "machine/core/write_gate.h"

namespace machine {

namespace {

// access() alone would let root write every image; an image that nobody may
// write by its permission bits is a write-protected disk for root as well, as
// a read-only file on a host drive stays read-only for root.
bool UserMayWrite(const std::string& path) {
  // Both tests must pass: access() asks about this user, the mode bits whether anyone at all may
  // write.
  if (::access(path.c_str(), W_OK) != 0) return false;
  struct stat st {};
  return host_calls::Counted(::stat(path.c_str(), &st)) == 0 &&
         (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

ImageFile::ImageFile(const std::string& path, bool readOnly) : path_(path), readOnly_(readOnly) {
  // An image the user may not write is a write-protected disk, not an error.
  if (!readOnly_ && !UserMayWrite(path)) readOnly_ = true;
  fd_ = host_calls::Counted(::open(path.c_str(), (readOnly_ ? O_RDONLY : O_RDWR) | O_CLOEXEC));
  // The open for writing can still be refused after the check above; the image is then tried once
  // more as a write-protected disk. The error reported below is that of the last attempt.
  if (fd_ < 0 && !readOnly_) {
    readOnly_ = true;
    fd_ = host_calls::Counted(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  }
  if (fd_ < 0) {
    throw HostError(host_status::kDataError,
                    "cannot open the disk image " + path + ": " + std::strerror(errno));
  }
  struct stat st {};
  if (host_calls::Counted(::fstat(fd_, &st)) != 0 || !S_ISREG(st.st_mode)) {
    // A constructor that throws gets no destructor call, so the descriptor is closed by hand.
    host_calls::Counted(::close(fd_));
    throw HostError(host_status::kDataError, "the disk image is not a regular file: " + path);
  }
  sizeBytes_ = static_cast<uint64_t>(st.st_size);
}

// Takes over fd, and closes it even when it throws, so the caller must not close it afterwards.
ImageFile::ImageFile(int fd, const std::string& name) : path_(name), fd_(fd), readOnly_(true) {
  struct stat st {};
  if (host_calls::Counted(::fstat(fd_, &st)) != 0 || !S_ISREG(st.st_mode)) {
    host_calls::Counted(::close(fd_));
    throw HostError(host_status::kDataError, "the disk image is not a regular file: " + name);
  }
  sizeBytes_ = static_cast<uint64_t>(st.st_size);
}

ImageFile::ImageFile(std::unique_ptr<DiskSource> source, const std::string& name)
    : path_(name), source_(std::move(source)), readOnly_(true) {
  // The source must already be open, since its size is asked for here just once.
  sizeBytes_ = source_->SizeBytes();
}

ImageFile::~ImageFile() {
  if (fd_ >= 0) {
    // Written data is pushed to the host disk before the descriptor goes; a read-only image has
    // nothing to push.
    if (!readOnly_) host_calls::Counted(::fdatasync(fd_));
    host_calls::Counted(::close(fd_));
  }
}

bool ImageFile::ReadAt(uint64_t offset, uint8_t* out, size_t bytes) {
  if (source_) return source_->ReadAt(offset, out, bytes);
  // Only reads of exactly kHeldBytes use or refill the held block, so repeated reads of one block
  // cost no host call. Reads from a source bypass it.
  const bool one = bytes == kHeldBytes;
  if (one && offset == heldAt_) {
    std::memcpy(out, held_, kHeldBytes);
    return true;
  }
  uint8_t* const start = out;
  const uint64_t from = offset;
  while (bytes > 0) {
    const ssize_t n = host_calls::Counted(::pread(fd_, out, bytes, static_cast<off_t>(offset)));
    if (n < 0 && errno == EINTR) continue;
    // End of file is a failure here as well: a read either fills the whole buffer or returns
    // false.
    if (n <= 0) return false;
    out += n;
    offset += static_cast<uint64_t>(n);
    bytes -= static_cast<size_t>(n);
  }
  if (one) {
    // Filled only after a complete read, so a failed one leaves the previous block and its offset
    // matching.
    std::memcpy(held_, start, kHeldBytes);
    heldAt_ = from;
  }
  return true;
}

bool ImageFile::WriteAt(uint64_t offset, const uint8_t* in, size_t bytes) {
  if (readOnly_) return false;
  // A full disk under an image file is an I/O error to the disk inside.
  if (write_gate::Pass() != write_gate::Verdict::kGo) return false;
  // Let go before the write: a write that fails part way leaves the disk
  // holding something in between.
  if (heldAt_ != kNothingHeld && heldAt_ < offset + bytes && offset < heldAt_ + kHeldBytes) {
    // Only a real overlap drops the block: with a block held at 1024, a write of 512 bytes at 512
    // ends at 1024 and leaves it in place.
    heldAt_ = kNothingHeld;
  }
  while (bytes > 0) {
    const ssize_t n = host_calls::Counted(::pwrite(fd_, in, bytes, static_cast<off_t>(offset)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    in += n;
    offset += static_cast<uint64_t>(n);
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

bool ImageFile::Sync() {
  return readOnly_ || host_calls::Counted(::fdatasync(fd_)) == 0;
}

ImageDevice::ImageDevice(std::shared_ptr<ImageFile> file, uint64_t firstSector,
                         uint64_t sectorCount)
    : file_(std::move(file)), first_(firstSector) {
  // Rounds down, so a trailing piece shorter than a sector is not part of the device.
  const uint64_t available = file_->SizeBytes() / kSectorBytes;
  // The window is cut to what the file holds: 50 sectors from sector 100 of a 120-sector image
  // become 20. Testing the start first keeps the subtraction from wrapping.
  count_ = firstSector >= available ? 0 : std::min(sectorCount, available - firstSector);
}

ImageDevice::ImageDevice(std::shared_ptr<ImageFile> file)
    : ImageDevice(file, 0, file->SizeBytes() / kSectorBytes) {}

SectorStatus ImageDevice::Read(uint64_t first, uint32_t count, uint8_t* out) {
  // The range is checked against the window, before first_ is added, so a request cannot reach a
  // neighbouring part of the image.
  if (!InRange(first, count)) return SectorStatus::kOutOfRange;
  return file_->ReadAt((first_ + first) * kSectorBytes, out, size_t{count} * kSectorBytes)
             ? SectorStatus::kOk
             : SectorStatus::kIoError;
}

SectorStatus ImageDevice::Write(uint64_t first, uint32_t count, const uint8_t* in) {
  // Write protection is reported ahead of a bad range, so any write to a read-only image gets the
  // same answer.
  if (file_->IsReadOnly()) return SectorStatus::kWriteProtected;
  if (!InRange(first, count)) return SectorStatus::kOutOfRange;
  return file_->WriteAt((first_ + first) * kSectorBytes, in, size_t{count} * kSectorBytes)
             ? SectorStatus::kOk
             : SectorStatus::kIoError;
}

SectorStatus ImageDevice::Flush() {
  return file_->Sync() ? SectorStatus::kOk : SectorStatus::kIoError;
}

}  // namespace machine
