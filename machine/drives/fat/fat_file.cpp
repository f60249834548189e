/*
 * Serves an open file from its cluster list, size and position, all held in memory. OpenFatFile
 * reads the whole chain first and refuses a file whose size exceeds it; after that, Read and
 * WriteData turn a position into a cluster and offset without walking the FAT. Growth and
 * truncation end in Publish, which commits the FAT and then rewrites the directory entry. Close
 * publishes once more if there is something to record and flushes the volume.
 */
#include "machine/drives/fat/fat_file.h"

#include <algorithm>
#include <cstring>

namespace machine::fat {

namespace {

class FatFile : public OpenFile {
 public:
  FatFile(std::shared_ptr<FatContext> context, const FileLocation& where, const FatEntry& entry,
          std::vector<uint32_t> chain, bool writable)
      : ctx_(std::move(context)),
        where_(where),
        chain_(std::move(chain)),
        size_(entry.info.size),
        time_(entry.info.time),
        date_(entry.info.date),
        writable_(writable) {}

  // Reads cluster by cluster. With 2,048-byte clusters, 2,000 bytes from position 3,000 take 1,096
  // bytes at offset 952 of the second cluster, then 904 from the start of the third.
  DosResult Read(uint8_t* buffer, uint32_t count, uint32_t& actual) override {
    actual = 0;
    // At or past the end is success with zero bytes, which is how DOS reports end of file. It also
    // keeps the subtraction below from wrapping.
    if (position_ >= size_) return dos_error::kNone;
    count = std::min(count, size_ - position_);
    const uint32_t clusterBytes = ctx_->volume().layout().ClusterBytes();
    while (actual < count) {
      const uint32_t at = position_ / clusterBytes;
      const uint32_t offset = position_ % clusterBytes;
      const uint32_t take = std::min(count - actual, clusterBytes - offset);
      if (at >= chain_.size()) return ToDosError(FatError::kDamaged);
      if (FatError e = ctx_->volume().ReadInCluster(chain_[at], offset, take, buffer + actual);
          e != FatError::kOk) {
        return ToDosError(e);
      }
      actual += take;
      position_ += take;
    }
    return dos_error::kNone;
  }

  DosResult Write(const uint8_t* buffer, uint32_t count, uint32_t& actual) override {
    actual = 0;
    if (!writable_) return dos_error::kAccessDenied;
    if (FatError e = ctx_->volume().CheckWritable(); e != FatError::kOk) return ToDosError(e);
    // In DOS a write of zero bytes sets the file's size to the current position.
    if (count == 0) return TruncateHere();
    // A write past the end first fills the gap with zeros, as a grown file reads.
    if (position_ > size_) {
      const uint32_t target = position_;
      if (DosResult r = ExtendTo(target); r != dos_error::kNone) return r;
      if (size_ < target) return dos_error::kNone;  // the disk is full: none of the data fits
    }
    return WriteData(buffer, count, actual);
  }

  // Makes the position the new size, growing the file with zeros when the position lies beyond the
  // end.
  DosResult TruncateHere() override {
    if (!writable_) return dos_error::kAccessDenied;
    if (FatError e = ctx_->volume().CheckWritable(); e != FatError::kOk) return ToDosError(e);
    if (position_ > size_) return ExtendTo(position_);
    const uint32_t clusterBytes = ctx_->volume().layout().ClusterBytes();
    // Rounds up to whole clusters: with 2,048 bytes each, position 4,096 keeps two, 4,097 keeps
    // three and 0 keeps none.
    const size_t keep = (size_t{position_} + clusterBytes - 1) / clusterBytes;
    if (keep < chain_.size()) {
      const std::vector<uint32_t> cut(chain_.begin() + static_cast<std::ptrdiff_t>(keep),
                                      chain_.end());
      // The new end is marked first: when its FAT sector cannot be read,
      // nothing has changed.
      if (keep > 0 && !ctx_->volume().SetEndOfChain(chain_[keep - 1])) {
        return ToDosError(FatError::kReadFailed);
      }
      chain_.resize(keep);
      // The entry stops pointing at the clusters before they are given back.
      size_ = position_;
      if (DosResult r = Publish(); r != dos_error::kNone) return r;
      ctx_->volume().Release(cut);
      if (FatError e = ctx_->volume().Commit(); e != FatError::kOk) return ToDosError(e);
      return dos_error::kNone;
    }
    // The cluster count stays the same, as when 5,000 bytes become 4,500 in 2,048-byte clusters,
    // so only the recorded size changes.
    size_ = position_;
    return Publish();
  }

  // Moves the position without any limit check and touches nothing on the disk. From position 10,
  // an offset of -11 gives 0xFFFFFFFF; a gap past the end is filled only by a later write.
  DosResult Seek(int64_t offset, SeekOrigin origin, uint32_t& newPosition) override {
    int64_t base = 0;
    if (origin == SeekOrigin::kCurrent) base = position_;
    if (origin == SeekOrigin::kEnd) base = size_;
    // DOS keeps the position as a 32-bit number: a seek before the start wraps.
    position_ = static_cast<uint32_t>(static_cast<uint64_t>(base + offset));
    newPosition = position_;
    return dos_error::kNone;
  }

  uint32_t Position() const override { return position_; }
  uint32_t Size() const override { return size_; }

  DosResult GetTime(uint16_t& time, uint16_t& date) override {
    time = time_;
    date = date_;
    return dos_error::kNone;
  }

  // Only remembered here; the next Publish writes it, at the latest from Close. From then on
  // writes keep this stamp instead of taking the clock's.
  DosResult SetTime(uint16_t time, uint16_t date) override {
    time_ = time;
    date_ = date;
    stampSet_ = true;
    return dos_error::kNone;
  }

  // A second call does nothing. A file neither written nor given a stamp returns before the
  // writable check, so closing it works on a protected volume.
  DosResult Close() override {
    if (closed_) return dos_error::kNone;
    closed_ = true;
    if (!stampSet_ && !modified_) return dos_error::kNone;
    if (FatError e = ctx_->volume().CheckWritable(); e != FatError::kOk) return ToDosError(e);
    DosResult result = Publish();
    // The flush runs even if Publish failed, but the earlier error is the one returned.
    if (FatError e = ctx_->volume().Flush(); e != FatError::kOk && result == dos_error::kNone) {
      result = ToDosError(e);
    }
    return result;
  }

 private:
  // Grows the file with zeros through WriteData, in steps of at most 65,536 bytes: from 1,000 to
  // 100,000 it writes 65,536, then 33,464. A full disk still returns kNone, so callers that care
  // must compare size_ with the target.
  DosResult ExtendTo(uint32_t target) {
    const uint32_t keep = position_;
    position_ = size_;
    const std::vector<uint8_t> zeros(65536, 0);
    while (position_ < target) {
      uint32_t done = 0;
      const uint32_t step = std::min<uint32_t>(target - position_, 65536);
      if (DosResult r = WriteData(zeros.data(), step, done); r != dos_error::kNone) return r;
      if (done < step) break;
    }
    position_ = keep;
    return dos_error::kNone;
  }

  // Writes at the position, which is at most the size.
  DosResult WriteData(const uint8_t* buffer, uint32_t count, uint32_t& actual) {
    FatVolume& volume = ctx_->volume();
    const uint32_t clusterBytes = volume.layout().ClusterBytes();
    const uint64_t end = uint64_t{position_} + count;
    if (end > 0xFFFFFFFFull) count = 0xFFFFFFFFu - position_;
    const size_t needed =
        static_cast<size_t>((uint64_t{position_} + count + clusterBytes - 1) / clusterBytes);
    if (needed > chain_.size()) {
      std::vector<uint32_t> added;
      const FatError e = volume.Allocate(static_cast<uint32_t>(needed - chain_.size()),
                                         chain_.empty() ? 0 : chain_.back(), added);
      // A full disk is not an error here: the clusters that could be had are used and the count is
      // cut to fit.
      if (e != FatError::kOk && e != FatError::kDiskFull) return ToDosError(e);
      chain_.insert(chain_.end(), added.begin(), added.end());
      const uint64_t room = uint64_t{chain_.size()} * clusterBytes;
      // With 2,048-byte clusters, 5,000 bytes at position 2,000 need four. If the chain reaches
      // only two, the room is 4,096 and the count becomes 2,096.
      if (room < end) count = static_cast<uint32_t>(room > position_ ? room - position_ : 0);
    }
    // Set before the loop, so that the Publish after a failed write also updates the stamp and
    // archive bit.
    modified_ = true;
    while (actual < count) {
      const uint32_t at = position_ / clusterBytes;
      const uint32_t offset = position_ % clusterBytes;
      const uint32_t take = std::min(count - actual, clusterBytes - offset);
      if (FatError e = volume.WriteInCluster(chain_[at], offset, take, buffer + actual);
          e != FatError::kOk) {
        // Records the part that did get written; the write error is still what the caller sees.
        Publish();
        return ToDosError(e);
      }
      actual += take;
      position_ += take;
      // Overwriting inside the file leaves the size alone; only passing the old end raises it.
      size_ = std::max(size_, position_);
    }
    return Publish();  // a short count tells the caller the disk is full
  }

  // The FAT first, then the entry: the entry never points at clusters the FAT
  // does not hold for it.
  DosResult Publish() {
    FatVolume& volume = ctx_->volume();
    if (FatError e = volume.Commit(); e != FatError::kOk) return ToDosError(e);
    if (!stampSet_ && modified_) ctx_->Now(time_, date_);
    const uint32_t first = chain_.empty() ? 0 : chain_.front();
    const FatError e = ctx_->UpdateEntry(where_.dirCluster, where_.index, [&](uint8_t* raw) {
      PutEntryFirstCluster(raw, first, ctx_->volume().layout().IsFat32());
      PutLe32(raw + 28, size_);
      PutLe16(raw + 22, time_);
      PutLe16(raw + 24, date_);
      if (modified_) raw[11] |= attr::kArchive;
    });
    return ToDosError(e);
  }

  std::shared_ptr<FatContext> ctx_;
  FileLocation where_;
  // In file order: element n holds the bytes from n times the cluster size. It may be longer than
  // the size needs.
  std::vector<uint32_t> chain_;
  uint32_t size_ = 0;
  // May lie beyond size_ after a seek.
  uint32_t position_ = 0;
  uint16_t time_ = 0, date_ = 0;
  bool writable_ = false;
  bool modified_ = false;
  bool stampSet_ = false;
  bool closed_ = false;
};

}  // namespace

DosResult OpenFatFile(std::shared_ptr<FatContext> context, const FileLocation& where,
                      const FatEntry& entry, bool writable, std::unique_ptr<OpenFile>& out) {
  FatVolume& volume = context->volume();
  std::vector<uint32_t> chain;
  if (entry.firstCluster != 0) {
    if (FatError e = volume.Chain(entry.firstCluster, chain); e != FatError::kOk) {
      return ToDosError(e);
    }
  }
  // Computed in 64 bits, since a long chain can hold more than a 32-bit count of bytes. Spare
  // clusters are accepted; too few mark the volume damaged.
  const uint64_t room = uint64_t{chain.size()} * volume.layout().ClusterBytes();
  if (room < entry.info.size) {
    volume.MarkDamaged();
    return ToDosError(FatError::kDamaged);
  }
  out = std::make_unique<FatFile>(std::move(context), where, entry, std::move(chain), writable);
  return dos_error::kNone;
}

}  // namespace machine::fat
