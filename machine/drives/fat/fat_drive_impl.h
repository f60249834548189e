/*
 * Gives DOS file services on one FAT volume. The path services start in Locate, which yields the
 * parent directory, the last name and its entry if there is one; they then read or change the
 * volume through the shared context. The flags are fixed at construction, while the volume and its
 * directories are reached through the context that open files also hold.
 */
#pragma once
// The FAT drive's class, shared by the files that implement its services.
#include <memory>
#include <string>

#include "machine/drives/fat/fat_drive.h"
#include "machine/drives/fat/fat_file.h"

namespace machine::fat {

class FatDrive : public Drive {
 public:
  FatDrive(std::shared_ptr<FatContext> context, const FatDriveOptions& options)
      : ctx_(std::move(context)), remote_(options.remote), subst_(options.subst) {}

  DosResult List(const std::string& directory, std::shared_ptr<const DirListing>& out) override;
  DosResult Lookup(const std::string& path, DirEntry& out) override;
  DosResult Open(const std::string& path, uint8_t openMode,
                 std::unique_ptr<OpenFile>& out) override;
  DosResult Create(const std::string& path, uint8_t attributes,
                   std::unique_ptr<OpenFile>& out) override;
  DosResult Remove(const std::string& path) override;
  DosResult Rename(const std::string& from, const std::string& to) override;
  DosResult SetAttributes(const std::string& path, uint8_t attributes) override;
  DosResult MakeDirectory(const std::string& path) override;
  DosResult RemoveDirectory(const std::string& path) override;
  DosResult FreeSpace(DiskSpace& out) override;

  bool IsRemote() const override { return remote_; }
  bool IsSubst() const override { return subst_; }
  bool IsWriteProtected() const override { return ctx_->volume().IsWriteProtected(); }
  SectorDevice* Sectors() override { return &ctx_->volume().device(); }
  std::string LongNameOf(const std::string& path) override;

 private:
  // The directory that holds the last component of `path`, and that
  // component ("" for the root itself).
  struct Place {
    // Keeps the directory object alive for as long as `entry` is in use.
    std::shared_ptr<Directory> parent;
    std::string leaf;
    // Null for the root and for a missing name; an empty leaf tells the two apart. Copy the entry
    // before any change to the directory.
    const FatEntry* entry = nullptr;  // the leaf's entry, valid until the directory changes
  };
  DosResult Locate(const std::string& path, Place& out);
  // Expects a writable volume and a name not yet in `dir`.
  DosResult NewEntry(Directory& dir, const ShortName& name, uint8_t attributes,
                     uint32_t firstCluster, uint32_t& index);

  std::shared_ptr<FatContext> ctx_;
  bool remote_ = false;
  bool subst_ = false;
};

}  // namespace machine::fat
