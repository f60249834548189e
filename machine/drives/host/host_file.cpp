#include "machine/drives/host/host_file.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "machine/core/host_calls.h"
#include "machine/core/write_gate.h"
#include "machine/drives/host/dos_attrib_xattr.h"
#include "machine/drives/host/host_sandbox.h"
#include "machine/drives/host/host_shadow.h"

namespace machine {

namespace {

// No drive here reports more than 2 GB free, as no FAT16 disk holds more; a
// write past that is a full disk rather than a sparse file of gigabytes.
constexpr uint64_t kLargestFile = 0x7FFFFFFF;

class HostFile final : public OpenFile {
 public:
  HostFile(std::shared_ptr<HostDriveCore> core, UniqueFd fd, HostFileOptions options)
      : core_(std::move(core)), fd_(std::move(fd)), options_(std::move(options)) {
    struct stat st {};
    if (options_.openedId) {
      id_ = *options_.openedId;
      core_->openFiles.Add(id_);
    } else if (host_calls::Counted(::fstat(fd_.get(), &st)) == 0) {
      id_ = {st.st_dev, st.st_ino};
      core_->openFiles.Add(id_);
    }
  }
  ~HostFile() override {
    if (fd_.valid()) Close();
  }

  std::string HostPath() const override {
    return options_.rel.empty() ? std::string() : JoinRel(core_->sandbox.RootPath(), options_.rel);
  }

  DosResult Read(uint8_t* buffer, uint32_t count, uint32_t& actual) override {
    actual = 0;
    count = std::min(count, 0xFFFFFFFFu - position_);
    if (options_.writeOnly) return dos_error::kAccessDenied;
    if (FromAhead(buffer, count, actual)) return dos_error::kNone;
    while (actual < count) {
      const ssize_t n = host_calls::Counted(
          ::pread(Fd(), buffer + actual, count - actual, static_cast<off_t>(position_) + actual));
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
    const write_gate::Verdict verdict = write_gate::Pass();
    if (verdict != write_gate::Verdict::kGo) {
      spoiled_ = true;
      // A full disk takes nothing and says so with the count.
      return verdict == write_gate::Verdict::kIoError ? DosErrorOf(EIO) : dos_error::kNone;
    }
    BeforeChange(position_ < HostSize());
    while (actual < count) {
      const ssize_t n = host_calls::Counted(
          ::pwrite(Fd(), buffer + actual, count - actual, static_cast<off_t>(position_) + actual));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        spoiled_ = true;
        // A full disk is a short count, as DOS reports it.
        if (actual > 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
        return DosErrorOf(errno);
      }
      if (n == 0) break;
      actual += static_cast<uint32_t>(n);
    }
    if (actual < count) spoiled_ = true;
    position_ += actual;
    written_ = written_ || actual > 0;
    if (actual > 0) {
      ++core_->writes;
      Changed();
    }
    return dos_error::kNone;
  }

  DosResult TruncateHere() override {
    if (const DosResult refused = WriteRefused()) return refused;
    if (const DosResult failed = PassWriteGate()) {
      spoiled_ = true;
      return failed;
    }
    BeforeChange(position_ < HostSize());
    if (host_calls::Counted(::ftruncate(Fd(), static_cast<off_t>(position_))) != 0) {
      spoiled_ = true;
      return DosErrorOf(errno);
    }
    written_ = true;
    ++core_->writes;
    Changed();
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
    if (host_calls::Counted(::fstat(Fd(), &st)) != 0) return DosErrorOf(errno);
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
      if (result == dos_error::kNone && host_calls::Counted(::futimens(Fd(), times)) != 0) {
        result = DosErrorOf(errno);
      }
    }
    std::optional<uint8_t> kept;
    if (written_) kept = MarkArchive();
    if (shadow_ && spoiled_) {
      // A change through this handle failed: the file keeps its old bytes
      // rather than take only some of the changes.
      core_->pendingCopies.erase(id_);
      shadow_.reset();
      if (result == dos_error::kNone) result = DosErrorOf(EIO);
    } else if (shadow_) {
      // The changed copy takes the file's place, whole.
      const DosResult published = PublishCopy();
      if (result == dos_error::kNone) result = published;
    }
    core_->openFiles.Release(id_);
    if (written_ || pending_) {
      ++core_->writes;
      Changed();
      // A file changed in place changes only its own entry of the folder's
      // listing; anything else (a copy put in its place, a file the listing
      // does not show as this one) has the folder listed again.
      struct stat st {};
      if (!written_) kept = ReadDosAttribFd(Fd());
      if (options_.rel.empty() || host_calls::Counted(::fstat(Fd(), &st)) != 0 ||
          !core_->listings.Refresh(options_.parentRel, options_.rel, st, kept)) {
        core_->listings.Invalidate(options_.parentRel);
      }
    }
    fd_ = UniqueFd();
    return result;
  }

 private:
  // The drive changed this file: the one its listing showed, else the one
  // opened (a file created over keeps its inode, and any second link to it).
  void Changed() {
    const bool listed = options_.ino != 0;
    core_->Changed(options_.rel, listed ? options_.dev : id_.first,
                   listed ? options_.ino : id_.second);
  }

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
        n = host_calls::Counted(::pread(fd_.get(), ahead_, kAhead, static_cast<off_t>(position_)));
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
    return host_calls::Counted(::fstat(Fd(), &st)) == 0 ? static_cast<int64_t>(st.st_size) : 0;
  }

  // DOS sets the archive bit of a file it changes; a stored byte that lacks
  // it gets it back. Returns the byte stored now.
  std::optional<uint8_t> MarkArchive() {
    const auto kept = ReadDosAttribFd(Fd());
    if (kept && !(*kept & attr::kArchive) && write_gate::Pass() == write_gate::Verdict::kGo) {
      const uint8_t marked = *kept | attr::kArchive;
      if (WriteDosAttrib(Fd(), marked)) return marked;
    }
    return kept;
  }

  // The descriptor that reads and takes the changes: the copy once there
  // is one.
  int Fd() const { return shadow_ ? shadow_->fd() : fd_.get(); }

  // Before a change of the file: one that overwrites or cuts bytes it holds
  // goes, with every later change, to a copy. Bytes added at the end are
  // added in place: cut off, they leave a shorter file, never a mixed one.
  void BeforeChange(bool overwrites) {
    if (!overwrites || shadowTried_ || options_.shadowRel.empty()) return;
    shadowTried_ = true;
    if (core_->openFiles.Count(id_) != 1) return;  // shared: in place
    shadow_.emplace(core_->sandbox, options_.shadowRel, fd_.get());
    if (!shadow_->valid()) {
      shadow_.reset();  // changed in place
      return;
    }
    core_->pendingCopies[id_] = [this] { PublishCopy(); };
  }

  // The copy takes the file's place; this handle goes on with it, in place.
  DosResult PublishCopy() {
    core_->pendingCopies.erase(id_);
    const DosResult r = shadow_->Publish();
    if (!shadow_->problem().empty() && core_->tell)
      core_->tell(options_.shadowRel, shadow_->problem());
    if (r == dos_error::kNone) {
      UniqueFd now = shadow_->Take();
      struct stat st {};
      if (now.valid() && host_calls::Counted(::fstat(now.get(), &st)) == 0) {
        core_->openFiles.Release(id_);
        id_ = {st.st_dev, st.st_ino};
        core_->openFiles.Add(id_);
        fd_ = std::move(now);
      }
    }
    shadow_.reset();
    core_->listings.Invalidate(options_.parentRel);
    return r;
  }

  std::shared_ptr<HostDriveCore> core_;
  UniqueFd fd_;
  std::optional<HostShadow> shadow_;
  bool shadowTried_ = false;
  bool spoiled_ = false;  // a change through this handle failed
  HostDriveCore::FileId id_{};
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

void HostDriveCore::Settle(const std::string& rel) {
  if (pendingCopies.empty()) return;
  struct stat st {};
  if (sandbox.Stat(rel, st) != 0) return;
  const auto it = pendingCopies.find({st.st_dev, st.st_ino});
  if (it == pendingCopies.end()) return;
  const std::function<void()> publish = it->second;
  publish();
}

}  // namespace machine
