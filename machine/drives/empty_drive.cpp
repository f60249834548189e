/*
 * Stands in for a drive without a medium: each file, directory and free-space call returns the
 * same not-ready error. Output arguments are left untouched, so a caller must look at the result
 * before using them. The property queries and the sector device still answer, because they
 * describe the drive itself.
 */
#include "machine/drives/empty_drive.h"

#include "machine/disk/diskette.h"

namespace machine {

namespace {

class EmptyDrive : public Drive {
 public:
  DosResult List(const std::string&, std::shared_ptr<const DirListing>&) override {
    return kNotReady;
  }
  DosResult Lookup(const std::string&, DirEntry&) override { return kNotReady; }
  DosResult Open(const std::string&, uint8_t, std::unique_ptr<OpenFile>&) override {
    return kNotReady;
  }
  DosResult Create(const std::string&, uint8_t, std::unique_ptr<OpenFile>&) override {
    return kNotReady;
  }
  DosResult Remove(const std::string&) override { return kNotReady; }
  DosResult Rename(const std::string&, const std::string&) override { return kNotReady; }
  DosResult SetAttributes(const std::string&, uint8_t) override { return kNotReady; }
  DosResult MakeDirectory(const std::string&) override { return kNotReady; }
  DosResult RemoveDirectory(const std::string&) override { return kNotReady; }
  DosResult FreeSpace(DiskSpace&) override { return kNotReady; }
  bool IsRemote() const override { return false; }
  bool IsSubst() const override { return false; }
  bool IsWriteProtected() const override { return false; }
  // Not null even with no diskette. It points to a member, so it is valid only while this drive
  // exists.
  SectorDevice* Sectors() override { return &device_; }

 private:
  static constexpr DosResult kNotReady = dos_error::kDriveNotReady;
  EmptyDiskette device_;
};

}  // namespace

std::unique_ptr<Drive> MakeEmptyDisketteDrive() {
  return std::make_unique<EmptyDrive>();
}

}  // namespace machine
