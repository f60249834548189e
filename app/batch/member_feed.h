#pragma once
// The disk images among an archive's members, unpacked for their runs: each
// into a sealed memory-backed file that its run inherits, so that no run
// opens the archive again. A few readers share the unpacking (each reads
// the archive once, from its start, and unpacks every few-th member: a
// member's unpacking is the slow part, and a zip's members unpack apart), and
// they stay a few members ahead of the runs: memory stays bounded whatever
// the archive holds.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrum::batch {

// One member's bytes in a sealed memory-backed file.
class UnpackedMember {
 public:
  explicit UnpackedMember(int fd) : fd_(fd) {}
  ~UnpackedMember();
  UnpackedMember(const UnpackedMember&) = delete;
  UnpackedMember& operator=(const UnpackedMember&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

class MemberFeed {
 public:
  // `members`: the places in the archive's listing of the members wanted,
  // in the order their runs ask for them; `ahead`: how many members past
  // the one asked for last may wait unpacked; `readers`: how many read.
  MemberFeed(const std::string& path, std::vector<size_t> members, size_t ahead, size_t readers);
  ~MemberFeed();
  MemberFeed(const MemberFeed&) = delete;
  MemberFeed& operator=(const MemberFeed&) = delete;

  // The member at `index` of name `name`, waiting for its reader to unpack
  // it; null when it was not unpacked (a problem, a limit, an archive changed
  // since it was listed): its run then opens the archive itself. Asked for
  // in the order given; those passed over are let go.
  std::shared_ptr<UnpackedMember> Take(size_t index, const std::string& name);

 private:
  struct Unpacked {
    std::string name;
    std::shared_ptr<UnpackedMember> member;
  };
  void Read(const std::string& path, size_t reader);

  std::vector<size_t> members_;
  std::map<size_t, size_t> rankOf_;  // a member's place in members_, by its index
  size_t ahead_;
  size_t readers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<size_t, Unpacked> unpacked_;  // by rank
  std::vector<size_t> reached_;          // each reader's first rank not yet settled
  size_t asked_ = 0;                     // the ranks asked for or passed over
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kestrum::batch
