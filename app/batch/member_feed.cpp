#include "app/batch/member_feed.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "machine/drives/archive/archive_reader.h"
#include "machine/drives/archive/unpack_limits.h"

namespace kestrum::batch {

namespace {

constexpr size_t kBlock = 4096;
// What one reading of the archive hands back at most: a reader's memory.
constexpr uint64_t kShareBytes = uint64_t{8} << 20;
constexpr size_t kShareMembers = 64;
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
// archive's order, a share at a time: the archive reader (a process of its
// own) reads the archive from its start, skips the members before and
// between, and hands back at most kShareBytes of members.
void MemberFeed::Read(const std::string& path, size_t reader) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  size_t next = reader;  // the reader's first rank not yet settled
  while (fd >= 0 && next < members_.size()) {
    {
      // Not too far ahead of the runs.
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || next < asked_ + ahead_; });
      if (stop_) break;
    }
    std::map<size_t, size_t> share;  // rank by index
    for (size_t rank = next; rank < members_.size() && share.size() < kShareMembers;
         rank += readers_) {
      share.emplace(members_[rank], rank);
    }
    const size_t last = share.rbegin()->first;
    machine::archive::ReadOptions options;
    options.read = [&share](size_t index) { return share.count(index) != 0; };
    options.take = [last](size_t index, const std::string&, std::vector<uint8_t>&, bool& stop) {
      stop = index >= last;
      return false;
    };
    machine::UnpackLimits limits;
    limits.totalBytes = kShareBytes;
    std::string why;
    const std::optional<machine::archive::Contents> contents = machine::archive::ReadArchive(
        machine::archive::Source{fd, nullptr, 0}, limits, why, options);
    size_t settled = members_.size() + readers_;  // past all: nothing more comes
    std::map<size_t, Unpacked> made;
    if (contents) {
      for (size_t index = 0; index < contents->members.size(); ++index) {
        const auto rank = share.find(index);
        if (rank == share.end()) continue;
        const machine::archive::Member& m = contents->members[index];
        if (m.problem.find("unpack_total_limit") != std::string::npos && rank->second != next) {
          settled = rank->second;  // the next share starts with it
          break;
        }
        settled = rank->second + readers_;
        if (!m.data) continue;
        if (const int file = SealedFile(*m.data); file >= 0) {
          made.emplace(rank->second, Unpacked{m.name, std::make_shared<UnpackedMember>(file)});
        }
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!stop_) unpacked_.merge(made);
      reached_[reader] = settled;
    }
    changed_.notify_all();
    if (settled <= next) break;  // no progress: let the runs open the archive
    next = settled;
  }
  if (fd >= 0) ::close(fd);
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
