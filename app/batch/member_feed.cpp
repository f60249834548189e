#include "app/batch/member_feed.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "machine/drives/archive/archive_reader.h"
#include "machine/drives/archive/unpack_limits.h"

namespace kestrum::batch {

namespace {

constexpr size_t kBlock = 4096;
constexpr uint8_t kZeros[kBlock] = {};

// A sealed memory-backed file holding `bytes`; -1 when none can be made.
// Blocks of zeros are not written: the file holds no pages for them.
int SealedFile(const std::vector<uint8_t>& bytes) {
  const int fd = ::memfd_create("kestrum-member", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  bool ok = ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
  for (size_t at = 0; ok && at < bytes.size(); at += kBlock) {
    const size_t n = std::min(kBlock, bytes.size() - at);
    if (std::memcmp(bytes.data() + at, kZeros, n) == 0) continue;
    for (size_t done = 0; ok && done < n;) {
      const ssize_t w =
          ::pwrite(fd, bytes.data() + at + done, n - done, static_cast<off_t>(at + done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      if (ok) done += static_cast<size_t>(w);
    }
  }
  ok =
      ok && ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
  if (!ok) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

UnpackedMember::~UnpackedMember() {
  ::close(fd_);
}

MemberFeed::MemberFeed(const std::string& path, std::vector<size_t> members, size_t ahead,
                       size_t readers)
    : members_(std::move(members)),
      ahead_(std::max<size_t>(ahead, 1)),
      readers_(std::clamp<size_t>(readers, 1, std::max<size_t>(members_.size(), 1))) {
  for (size_t rank = 0; rank < members_.size(); ++rank) rankOf_.emplace(members_[rank], rank);
  reached_.resize(readers_);
  for (size_t r = 0; r < readers_; ++r) {
    reached_[r] = r;
    threads_.emplace_back([this, path, r] { Read(path, r); });
  }
}

MemberFeed::~MemberFeed() {
  std::map<size_t, Unpacked> unused;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    unused.swap(unpacked_);
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

// Reader `reader` unpacks the ranks reader, reader + readers, ... in the
// archive's order.
void MemberFeed::Read(const std::string& path, size_t reader) {
  auto mine = [this, reader](size_t index) {
    const auto rank = rankOf_.find(index);
    return rank != rankOf_.end() && rank->second % readers_ == reader ? rank->second
                                                                      : members_.size();
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    machine::archive::ReadOptions options;
    options.read = [this, mine, reader](size_t index) {
      const size_t rank = mine(index);
      if (rank == members_.size()) return false;
      // Not too far ahead of the runs.
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || rank < asked_ + ahead_; });
      // Its ranks before this one are settled, taken or not.
      reached_[reader] = std::max(reached_[reader], rank);
      lock.unlock();
      changed_.notify_all();
      return !stop_;
    };
    options.take = [this, mine, reader](size_t index, const std::string& name,
                                        std::vector<uint8_t>& bytes, bool& stop) {
      const size_t rank = mine(index);
      if (rank == members_.size()) return false;
      const int file = SealedFile(bytes);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        stop = stop_;
        if (file >= 0 && !stop_) {
          unpacked_[rank] = Unpacked{name, std::make_shared<UnpackedMember>(file)};
        } else if (file >= 0) {
          ::close(file);
        }
        // The ranks before it that were not taken are settled too.
        reached_[reader] = rank + readers_;
      }
      changed_.notify_all();
      return true;
    };
    std::string why;
    // Default limits: a member past them is not taken, and its run, under
    // the user's own, tells why.
    machine::archive::ReadArchive(machine::archive::Source{fd, nullptr, 0}, machine::UnpackLimits{},
                                  why, options);
    ::close(fd);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reached_[reader] = members_.size() + readers_;
  }
  changed_.notify_all();
}

std::shared_ptr<UnpackedMember> MemberFeed::Take(size_t index, const std::string& name) {
  const auto found = rankOf_.find(index);
  if (found == rankOf_.end()) return nullptr;
  const size_t rank = found->second;
  // Those passed over are let go once the lock is given up.
  std::map<size_t, Unpacked> passed;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!unpacked_.empty() && unpacked_.begin()->first < rank) {
    passed.insert(unpacked_.extract(unpacked_.begin()));
  }
  asked_ = std::max(asked_, rank + 1);
  changed_.notify_all();
  changed_.wait(lock,
                [&] { return unpacked_.count(rank) != 0 || reached_[rank % readers_] > rank; });
  const auto it = unpacked_.find(rank);
  if (it == unpacked_.end()) return nullptr;
  Unpacked got = std::move(it->second);
  unpacked_.erase(it);
  return got.name == name ? got.member : nullptr;
}

}  // namespace kestrum::batch
