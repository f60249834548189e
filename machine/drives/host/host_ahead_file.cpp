// A file opened for reading from the bytes a worker read ahead. It answers
// from those bytes while it can; a read past them, or a new stamp, opens the
// file for real, and that file must still be the one the bytes came from.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "machine/core/host_calls.h"
#include "machine/drives/host/host_file.h"

namespace machine {

namespace {

// Has two states. Until real_ is set, calls are answered from head_ and position_; from then on
// they are forwarded to real_, and position_ and closed_ no longer count. OpenForReal makes the
// change, and nothing changes back.
class AheadFile final : public OpenFile {
 public:
  AheadFile(std::shared_ptr<HostDriveCore> core, const HostReadAhead::Head& head, std::string rel,
            std::string parentRel)
      : core_(std::move(core)),
        head_(head),
        rel_(std::move(rel)),
        parentRel_(std::move(parentRel)) {}

  DosResult Read(uint8_t* buffer, uint32_t count, uint32_t& actual) override {
    actual = 0;
    if (real_) return real_->Read(buffer, count, actual);
    if (closed_) return dos_error::kInvalidHandle;
    // Keeps position_ + count within 32 bits: at 0xFFFFFFF0 at most 15 bytes are asked for.
    count = std::min(count, 0xFFFFFFFFu - position_);
    // When the held bytes are the whole file, a read past them is simply the end of the file and
    // needs no open.
    const bool whole = head_.length == head_.size;
    // With 4096 bytes held of 10000, a read of 96 at 4000 is answered here, but one of 200 opens
    // the file and takes all 200 from it; a read is not split between the two. The sum is made in
    // 64 bits so that it cannot wrap.
    if (!whole && uint64_t{position_} + count > head_.length) {
      if (const DosResult r = OpenForReal()) return r;
      return real_->Read(buffer, count, actual);
    }
    // A seek may have gone past the end. The read then succeeds with no bytes, and the subtraction
    // below is not reached, where it would wrap.
    if (position_ < head_.length) {
      actual = std::min(count, head_.length - position_);
      std::copy_n(head_.bytes + position_, actual, buffer);
    }
    position_ += actual;
    return dos_error::kNone;
  }

  DosResult Write(const uint8_t*, uint32_t, uint32_t& actual) override {
    actual = 0;
    if (real_) return real_->Write(nullptr, 0, actual);
    return core_->readOnly ? dos_error::kWriteProtect : dos_error::kAccessDenied;
  }

  DosResult TruncateHere() override {
    if (real_) return real_->TruncateHere();
    return core_->readOnly ? dos_error::kWriteProtect : dos_error::kAccessDenied;
  }

  DosResult Seek(int64_t offset, SeekOrigin origin, uint32_t& newPosition) override {
    if (real_) return real_->Seek(offset, origin, newPosition);
    int64_t base = 0;
    if (origin == SeekOrigin::kCurrent) base = position_;
    if (origin == SeekOrigin::kEnd) base = head_.size;
    // The position wraps at 32 bits and is not held to the size: -1 from the start gives
    // 0xFFFFFFFF, without an error.
    position_ = static_cast<uint32_t>(static_cast<uint64_t>(base + offset) & 0xFFFFFFFFu);
    newPosition = position_;
    return dos_error::kNone;
  }

  uint32_t Position() const override { return real_ ? real_->Position() : position_; }
  std::string HostPath() const override { return JoinRel(core_->sandbox.RootPath(), rel_); }
  uint32_t Size() const override { return real_ ? real_->Size() : head_.size; }

  DosResult GetTime(uint16_t& time, uint16_t& date) override {
    if (real_) return real_->GetTime(time, date);
    // Comes from the time held with the bytes, so no host call is made.
    const DosStamp stamp = ToDosStamp(head_.mtime.tv_sec);
    time = stamp.time;
    date = stamp.date;
    return dos_error::kNone;
  }

  DosResult SetTime(uint16_t time, uint16_t date) override {
    if (!real_) {
      // Asked before the open, so a write-protected drive refuses the stamp without touching the
      // host file.
      if (core_->readOnly) return dos_error::kWriteProtect;
      if (const DosResult r = OpenForReal()) return r;
    }
    return real_->SetTime(time, date);
  }

  DosResult Close() override {
    if (real_) return real_->Close();
    if (closed_) return dos_error::kInvalidHandle;
    // No descriptor is open in this state; the flag makes later reads and a second close fail with
    // an invalid handle.
    closed_ = true;
    return dos_error::kNone;
  }

 private:
  DosResult OpenForReal() {
    if (closed_) return dos_error::kInvalidHandle;
    // O_NONBLOCK keeps a pipe put in the file's place from blocking the open before the check
    // below can refuse it. A failure comes back as a negative errno, hence -raw.
    const int raw = core_->sandbox.Open(rel_, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (raw < 0) return DosErrorOf(-raw, dos_error::kAccessDenied);
    UniqueFd fd(raw);
    struct stat st {};
    // Another file in its place is not the one whose first bytes were shown,
    // and the same file changed since would go on with bytes of another time.
    if (host_calls::Counted(::fstat(fd.get(), &st)) != 0 || !S_ISREG(st.st_mode) ||
        st.st_dev != head_.dev || st.st_ino != head_.ino ||
        st.st_size != static_cast<off_t>(head_.size) || !SameTime(st.st_mtim, head_.mtime)) {
      return dos_error::kAccessDenied;
    }
    real_ = MakeHostFile(core_, std::move(fd),
                         HostFileOptions{.parentRel = parentRel_,
                                         .rel = rel_,
                                         .dev = head_.dev,
                                         .ino = head_.ino,
                                         .openedId = std::pair{st.st_dev, st.st_ino}});
    uint32_t at = 0;
    // The new file starts where the held bytes left off, so the caller can repeat its read on
    // real_ unchanged. A failed seek is returned as the result of the whole change.
    return real_->Seek(position_, SeekOrigin::kStart, at);
  }

  std::shared_ptr<HostDriveCore> core_;
  HostReadAhead::Head head_;
  std::string rel_;
  std::string parentRel_;
  uint32_t position_ = 0;
  bool closed_ = false;
  std::unique_ptr<OpenFile> real_;
};

}  // namespace

// Opens nothing on the host: `rel` and `parentRel` are kept for the time a read or a new stamp
// needs the real file.
std::unique_ptr<OpenFile> MakeAheadFile(std::shared_ptr<HostDriveCore> core,
                                        const HostReadAhead::Head& head, std::string rel,
                                        std::string parentRel) {
  return std::make_unique<AheadFile>(std::move(core), head, std::move(rel), std::move(parentRel));
}

}  // namespace machine
