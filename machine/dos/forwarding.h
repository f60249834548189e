// Bases of the drive decorators: a file and a drive that hand every call
// on to the one they wrap. A decorator overrides only the calls it watches
// or changes.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "machine/dos/drive.h"

namespace machine {

// Wraps a file or a drive and passes calls through unchanged, so a derived class can override just
// what it needs. Each wrapper owns the object it wraps and destroys it with itself. Calls go
// straight through inner_ without a null test, so a wrapper must be built around a real object.
// Derived classes reach the wrapped object through inner(), while ownership stays private.
// Results, error codes and output arguments are those of the wrapped object.
class ForwardingFile : public OpenFile {
 public:
  explicit ForwardingFile(std::unique_ptr<OpenFile> inner) : inner_(std::move(inner)) {}

  DosResult Read(uint8_t* buffer, uint32_t count, uint32_t& actual) override {
    return inner_->Read(buffer, count, actual);
  }
  DosResult Write(const uint8_t* buffer, uint32_t count, uint32_t& actual) override {
    return inner_->Write(buffer, count, actual);
  }
  DosResult TruncateHere() override { return inner_->TruncateHere(); }
  DosResult Seek(int64_t offset, SeekOrigin origin, uint32_t& newPosition) override {
    return inner_->Seek(offset, origin, newPosition);
  }
  // The wrapper has no position of its own, so extra reads or seeks made by a derived class move
  // the one the program sees.
  uint32_t Position() const override { return inner_->Position(); }
  uint32_t Size() const override { return inner_->Size(); }
  DosResult GetTime(uint16_t& time, uint16_t& date) override { return inner_->GetTime(time, date); }
  DosResult SetTime(uint16_t time, uint16_t date) override { return inner_->SetTime(time, date); }
  DosResult Close() override { return inner_->Close(); }
  // The base class has a default that returns an empty string, so without this line the path would
  // be lost without a compile error.
  std::string HostPath() const override { return inner_->HostPath(); }

 protected:
  OpenFile& inner() { return *inner_; }

 private:
  std::unique_ptr<OpenFile> inner_;
};

// The current directory is a plain field of Drive and is not forwarded: the wrapper has its own,
// starting at the root, and the DOS layer uses that of the drive it was given.
class ForwardingDrive : public Drive {
 public:
  explicit ForwardingDrive(std::unique_ptr<Drive> inner) : inner_(std::move(inner)) {}

  DosResult List(const std::string& directory, std::shared_ptr<const DirListing>& out) override {
    return inner_->List(directory, out);
  }
  DosResult Lookup(const std::string& path, DirEntry& out) override {
    return inner_->Lookup(path, out);
  }
  // The file comes back as the inner drive made it. A decorator that watches file calls must wrap
  // it here and in Create as well.
  DosResult Open(const std::string& path, uint8_t openMode,
                 std::unique_ptr<OpenFile>& out) override {
    return inner_->Open(path, openMode, out);
  }
  DosResult Create(const std::string& path, uint8_t attributes,
                   std::unique_ptr<OpenFile>& out) override {
    return inner_->Create(path, attributes, out);
  }
  DosResult Remove(const std::string& path) override { return inner_->Remove(path); }
  DosResult Rename(const std::string& from, const std::string& to) override {
    return inner_->Rename(from, to);
  }
  DosResult SetAttributes(const std::string& path, uint8_t attributes) override {
    return inner_->SetAttributes(path, attributes);
  }
  DosResult MakeDirectory(const std::string& path) override { return inner_->MakeDirectory(path); }
  DosResult RemoveDirectory(const std::string& path) override {
    return inner_->RemoveDirectory(path);
  }
  DosResult FreeSpace(DiskSpace& out) override { return inner_->FreeSpace(out); }
  bool IsRemote() const override { return inner_->IsRemote(); }
  bool IsSubst() const override { return inner_->IsSubst(); }
  // Delete, rename and attribute changes ask this first, so an override decides whether they reach
  // the drive.
  bool IsWriteProtected() const override { return inner_->IsWriteProtected(); }
  SectorDevice* Sectors() override { return inner_->Sectors(); }
  std::string HostPathOf(const std::string& path) override { return inner_->HostPathOf(path); }
  std::string MemberOf(const std::string& path) override { return inner_->MemberOf(path); }
  std::string LongNameOf(const std::string& path) override { return inner_->LongNameOf(path); }
  // Passes through nested wrappers down to the first drive that answers with itself.
  Drive& Underlying() override { return inner_->Underlying(); }

 protected:
  Drive& inner() { return *inner_; }

 private:
  std::unique_ptr<Drive> inner_;
};

}  // namespace machine
