#pragma once
// Reading a host drive's files ahead of the program: worker threads open the
// files of the folders the program is scanning, read their first bytes and
// hold them, so that the program's next opens and reads need no call to the
// host.
//
// What keeps it sound:
// - a worker opens only a plain file inside the drive, through the same
//   sandbox as the program, and keeps its bytes only when the file it opened
//   is the device and inode that the listing showed;
// - every change the drive makes (a write, create, rename, delete, attribute)
//   drops all that is held and queued, and a read that was under way when the
//   change came is thrown away: bytes are handed out only while the drive has
//   not been written since they were read;
// - what is held and queued has a fixed bound; the oldest goes first;
// - the threads end with the object, which its drive owns.
#include <sys/types.h>
#include <time.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "machine/drives/host_sandbox.h"

namespace machine {

class HostReadAhead {
 public:
  static constexpr uint32_t kHeadBytes = 128;
  static constexpr size_t kMaxHeads = 4096;
  static constexpr size_t kMaxJobs = 8192;

  // The first bytes of one file as a worker read them.
  struct Head {
    dev_t dev = 0;
    ino_t ino = 0;
    uint32_t size = 0;  // the file's size when it was read
    struct timespec mtime {};
    uint32_t length = 0;  // bytes held: min(size, kHeadBytes) unless the read fell short
    uint8_t bytes[kHeadBytes];
  };
  struct Job {
    std::string rel;  // link-free path from the drive's root
    dev_t dev = 0;
    ino_t ino = 0;
  };

  // Worker threads for this process: one fewer than the processors it may
  // run on (sched_getaffinity), at most a few; none on one processor.
  static unsigned WorkersForThisProcess();

  HostReadAhead(const HostSandbox& sandbox, unsigned workers);
  ~HostReadAhead();
  HostReadAhead(const HostReadAhead&) = delete;
  HostReadAhead& operator=(const HostReadAhead&) = delete;

  // Queues the files to read, in the order the program will want them.
  void Want(std::vector<Job> jobs);
  // Hands over (and lets go of) the bytes of `rel` when they are held for the
  // device and inode given. False when nothing matching is held.
  bool Take(const std::string& rel, dev_t dev, ino_t ino, Head& out);
  // The drive changed: nothing held or under way is handed out any more.
  void Drop();

  // For tests and the benchmark: heads held and jobs queued now.
  size_t HeldHeads();
  size_t QueuedJobs();
  // Waits until no job is queued or under way (tests).
  void Settle();

 private:
  void Work();
  void Keep(const std::string& rel, const Head& head);

  const HostSandbox& sandbox_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> jobs_;
  struct Held {
    Head head;
    uint64_t order = 0;
  };
  std::unordered_map<std::string, Held> heads_;
  std::deque<std::pair<std::string, uint64_t>> age_;  // rel and order, oldest first
  uint64_t nextOrder_ = 0;
  uint64_t epoch_ = 0;  // moves on at every Drop
  unsigned busy_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace machine
