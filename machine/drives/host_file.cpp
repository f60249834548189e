#include "machine/drives/host_file.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "machine/core/write_gate.h"
#include "machine/drives/dos_attrib_xattr.h"
#include "machine/drives/host_sandbox.h"

namespace machine {

namespace {

// No drive here reports more than 2 GB free, as no FAT16 disk holds more; a
// write past that is a full disk rather than a sparse file of gigabytes.
constexpr uint64_t kLargestFile = 0x7FFFFFFF;

class HostFile final : public OpenFile {
 public:
  HostFile(std::shared_ptr<HostDriveCore> core, UniqueFd fd, HostFileOptions options)
      : core_(std::move(core)), fd_(std::move(fd)), options_(std::move(options)) {}
  ~HostFile() override {
    if (fd_.valid()) Close();
  }

  DosResult Read(uint8_t* buffer, uint32_t count, uint32_t& actual) override {
    actual = 0;
    count = std::min(count, 0xFFFFFFFFu - position_);
    if (FromAhead(buffer, count, actual)) return dos_error::kNone;
    while (actual < count) {
      const ssize_t n = ::pread(fd_.get(), buffer + actual, count - actual,
                                static_cast<off_t>(position_) + actual);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        if (actual > 0) break;
        return errno == EBADF ? dos_error::kAccessDenied : DosErrorOf(errno);
      }
      if (n == 0) break;
      actual += static_cast<uint32_t>(n);
    }
    position_ += actual;
    return dos_error::kNone;
  }

  DosResult Write(const uint8_t* buffer, uint32_t count, uint32_t& actual) override {
    actual = 0;
    if (const DosResult refused = WriteRefused()) return refused;
    if (position_ >= kLargestFile) return dos_error::kNone;
    if (count > kLargestFile - position_) count = static_cast<uint32_t>(kLargestFile - position_);
    if (count == 0) return dos_error::kNone;
    switch (write_gate::Pass()) {
      case write_gate::Verdict::kGo:
        break;
      case write_gate::Verdict::kIoError:
        return DosErrorOf(EIO);
      case write_gate::Verdict::kDiskFull:
        return dos_error::kNone;  // nothing taken, as on a full disk
    }
    while (actual < count) {
      const ssize_t n = ::pwrite(fd_.get(), buffer + actual, count - actual,
                                 static_cast<off_t>(position_) + actual);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        // A full disk is a short count, as DOS reports it.
        if (actual > 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
        return DosErrorOf(errno);
      }
      if (n == 0) break;
      actual += static_cast<uint32_t>(n);
    }
    position_ += actual;
    written_ = written_ || actual > 0;
    if (actual > 0) ++core_->writes;
    return dos_error::kNone;
  }

  DosResult TruncateHere() override {
    if (const DosResult refused = WriteRefused()) return refused;
    if (const DosResult failed = PassWriteGate()) return failed;
    if (::ftruncate(fd_.get(), static_cast<off_t>(position_)) != 0) return DosErrorOf(errno);
    written_ = true;
    ++core_->writes;
    return dos_error::kNone;
  }

  DosResult Seek(int64_t offset, SeekOrigin origin, uint32_t& newPosition) override {
    int64_t base = 0;
    if (origin == SeekOrigin::kCurrent) base = position_;
    if (origin == SeekOrigin::kEnd) base = HostSize();
    // DOS keeps a 32-bit position: a seek before the start wraps round, and
    // reads there find nothing.
    position_ = static_cast<uint32_t>(static_cast<uint64_t>(base + offset) & 0xFFFFFFFFu);
    newPosition = position_;
    return dos_error::kNone;
  }

  uint32_t Position() const override { return position_; }

  uint32_t Size() const override {
    const int64_t size = HostSize();
    return size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
  }

  DosResult GetTime(uint16_t& time, uint16_t& date) override {
    if (pending_) {
      time = pending_->time;
      date = pending_->date;
      return dos_error::kNone;
    }
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) return DosErrorOf(errno);
    const DosStamp stamp = ToDosStamp(st.st_mtim.tv_sec);
    time = stamp.time;
    date = stamp.date;
    return dos_error::kNone;
  }

  DosResult SetTime(uint16_t time, uint16_t date) override {
    if (core_->readOnly) return dos_error::kWriteProtect;
    if (options_.throughLink) return dos_error::kAccessDenied;
    pending_ = DosStamp{time, date};
    return dos_error::kNone;
  }

  DosResult Close() override {
    if (!fd_.valid()) return dos_error::kInvalidHandle;
    DosResult result = dos_error::kNone;
    if (pending_) {
      const struct timespec times[2] = {{0, UTIME_OMIT},
                                        {FromDosStamp(pending_->time, pending_->date), 0}};
      result = PassWriteGate();
      if (result == dos_error::kNone && ::futimens(fd_.get(), times) != 0) {
        result = DosErrorOf(errno);
      }
    }
    if (written_) MarkArchive();
    if (written_ || pending_) {
      ++core_->writes;
      core_->listings.Invalidate(options_.parentRel);
    }
    fd_ = UniqueFd();
    return result;
  }

 private:
  DosResult WriteRefused() const {
    if (core_->readOnly) return dos_error::kWriteProtect;
    if (!options_.writable || options_.throughLink) return dos_error::kAccessDenied;
    return dos_error::kNone;
  }

  // Small reads of a file opened for reading come from one read of the
  // head of the file: a check reads the first bytes and then a few more of
  // the same, and each read would be a call to the host. The bytes held are
  // dropped at the first change anywhere on the drive.
  bool FromAhead(uint8_t* buffer, uint32_t count, uint32_t& actual) {
    if (options_.writable || count == 0 || count > kAhead) return false;
    const bool current = aheadLen_ >= 0 && aheadWrites_ == core_->writes &&
                         aheadGeneration_ == core_->listings.Generation();
    const uint64_t end = uint64_t{aheadStart_} + static_cast<uint32_t>(std::max(aheadLen_, 0));
    const bool within =
        position_ >= aheadStart_ && (uint64_t{position_} + count <= end || aheadLen_ < kAhead);
    if (!current || !within) {
      ssize_t n;
      do {
        n = ::pread(fd_.get(), ahead_, kAhead, static_cast<off_t>(position_));
      } while (n < 0 && errno == EINTR);
      if (n < 0) return false;  // the plain read reports the error
      aheadStart_ = position_;
      aheadLen_ = static_cast<int>(n);
      aheadWrites_ = core_->writes;
      aheadGeneration_ = core_->listings.Generation();
    }
    const uint64_t have = uint64_t{aheadStart_} + static_cast<uint32_t>(aheadLen_);
    if (position_ < have) {
      actual = static_cast<uint32_t>(std::min<uint64_t>(count, have - position_));
      std::copy_n(ahead_ + (position_ - aheadStart_), actual, buffer);
    }
    position_ += actual;
    return true;
  }

  int64_t HostSize() const {
    struct stat st {};
    return ::fstat(fd_.get(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
  }

  // DOS sets the archive bit of a file it changes; a stored byte that lacks
  // it gets it back.
  void MarkArchive() {
    const auto kept = ReadDosAttribFd(fd_.get());
    if (kept && !(*kept & attr::kArchive) && write_gate::Pass() == write_gate::Verdict::kGo) {
      WriteDosAttrib(fd_.get(), *kept | attr::kArchive);
    }
  }

  std::shared_ptr<HostDriveCore> core_;
  UniqueFd fd_;
  HostFileOptions options_;
  uint32_t position_ = 0;
  bool written_ = false;
  static constexpr int kAhead = 128;
  uint8_t ahead_[kAhead];
  uint32_t aheadStart_ = 0;
  int aheadLen_ = -1;  // none held
  uint64_t aheadWrites_ = 0;
  uint64_t aheadGeneration_ = 0;
  std::optional<DosStamp> pending_;
};

}  // namespace

std::unique_ptr<OpenFile> MakeHostFile(std::shared_ptr<HostDriveCore> core, UniqueFd fd,
                                       HostFileOptions options) {
  return std::make_unique<HostFile>(std::move(core), std::move(fd), std::move(options));
}

}  // namespace machine
