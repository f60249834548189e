#pragma once
// A disk as a row of fixed-size sectors. Image files, partitions of them, the
// stand-in boot sector of a host-directory diskette and an empty drive all
// answer this one interface; the BIOS disk service, the disk controller and
// the FAT driver read and write through it.
#include <cstdint>

namespace machine {

enum class SectorStatus : uint8_t {
  kOk,
  kOutOfRange,      // no such sector on this disk
  kWriteProtected,  // the disk refuses writes
  kNotReady,        // no medium in the drive
  kIoError,         // the host file failed
};

class SectorDevice {
 public:
  static constexpr uint32_t kSectorBytes = 512;

  virtual ~SectorDevice() = default;
  virtual uint64_t SectorCount() const = 0;
  virtual bool IsWriteProtected() const = 0;
  virtual bool IsPresent() const { return true; }
  // `count` sectors of kSectorBytes from `first`; nothing is transferred when
  // any of them lies outside the disk.
  virtual SectorStatus Read(uint64_t first, uint32_t count, uint8_t* out) = 0;
  virtual SectorStatus Write(uint64_t first, uint32_t count, const uint8_t* in) = 0;
  // Pushes written sectors to stable storage.
  virtual SectorStatus Flush() { return SectorStatus::kOk; }
};

}  // namespace machine
