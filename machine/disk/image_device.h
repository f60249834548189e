#pragma once
// Image files as sector devices: a whole image, or a slice of one (a
// partition). Slices share the open file of their image, so that the BIOS sees
// the whole disk while a FAT drive works on one partition of it.
#include <memory>
#include <string>

#include "machine/disk/sector_device.h"

namespace machine {

// The bytes of a disk that a library reads out of a disk format of its own
// (a virtual machine's disk, a forensic image, a diskette archive): read-only.
class DiskSource {
 public:
  virtual ~DiskSource() = default;
  virtual uint64_t SizeBytes() const = 0;
  virtual bool ReadAt(uint64_t offset, uint8_t* out, size_t bytes) = 0;
};

// One open image file. Opened for writing unless the caller asks for read-only
// access or the host does not let the user write the file.
class ImageFile {
 public:
  // Throws HostError(65) when the file cannot be opened.
  ImageFile(const std::string& path, bool readOnly);
  // An image already open, read-only (a disk image unpacked from a
  // container into a private memory-backed file): takes the descriptor;
  // `name` is how messages name it.
  ImageFile(int fd, const std::string& name);
  // A disk read through a library, read-only.
  ImageFile(std::unique_ptr<DiskSource> source, const std::string& name);
  ~ImageFile();
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  const std::string& path() const { return path_; }
  // The open file (-1 for a disk read through a library).
  int descriptor() const { return fd_; }
  uint64_t SizeBytes() const { return sizeBytes_; }
  bool IsReadOnly() const { return readOnly_; }
  // A read of one sector's worth at the offset of the last such read is
  // answered from memory while nothing has been written over it: a file's
  // first bytes are often read in two steps. Every writer of the image in
  // this process writes through here (a writable image is never opened twice).
  bool ReadAt(uint64_t offset, uint8_t* out, size_t bytes);
  bool WriteAt(uint64_t offset, const uint8_t* in, size_t bytes);
  bool Sync();

 private:
  static constexpr uint64_t kNothingHeld = ~uint64_t{0};
  static constexpr size_t kHeldBytes = 512;

  std::string path_;
  std::unique_ptr<DiskSource> source_;
  int fd_ = -1;
  bool readOnly_ = false;
  uint64_t sizeBytes_ = 0;
  uint64_t heldAt_ = kNothingHeld;
  uint8_t held_[kHeldBytes] = {};
};

class ImageDevice : public SectorDevice {
 public:
  // The sectors [firstSector, firstSector + sectorCount) of the image; the
  // count is cut to what the file holds.
  ImageDevice(std::shared_ptr<ImageFile> file, uint64_t firstSector, uint64_t sectorCount);
  // The whole image (a trailing partial sector is not part of the disk).
  explicit ImageDevice(std::shared_ptr<ImageFile> file);

  uint64_t SectorCount() const override { return count_; }
  bool IsWriteProtected() const override { return file_->IsReadOnly(); }
  SectorStatus Read(uint64_t first, uint32_t count, uint8_t* out) override;
  SectorStatus Write(uint64_t first, uint32_t count, const uint8_t* in) override;
  SectorStatus Flush() override;

 private:
  bool InRange(uint64_t first, uint32_t count) const {
    return count <= count_ && first <= count_ - count;
  }
  std::shared_ptr<ImageFile> file_;
  uint64_t first_ = 0;
  uint64_t count_ = 0;
};

}  // namespace machine
