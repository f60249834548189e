// A file that hands every call on to the file it wraps. Drive decorators
// derive from it and override only the calls they watch or change.
#pragma once

#include <memory>
#include <utility>

#include "machine/dos/drive.h"

namespace machine {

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
  uint32_t Position() const override { return inner_->Position(); }
  uint32_t Size() const override { return inner_->Size(); }
  DosResult GetTime(uint16_t& time, uint16_t& date) override { return inner_->GetTime(time, date); }
  DosResult SetTime(uint16_t time, uint16_t date) override { return inner_->SetTime(time, date); }
  DosResult Close() override { return inner_->Close(); }

 protected:
  OpenFile& inner() { return *inner_; }

 private:
  std::unique_ptr<OpenFile> inner_;
};

}  // namespace machine
