// The floor walker on many threads: a shared queue of folders (by path, since
// no descriptor is shared between the threads' tables), each thread listing
// the folder it takes and reading its files.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "floor_walk.h"
#include "floor_walk_visit.h"

namespace bench {

namespace {

class FolderQueue {
 public:
  explicit FolderQueue(std::string root) { folders_.push_back(std::move(root)); }

  void Push(std::string path) {
    {
      std::lock_guard lock(mutex_);
      folders_.push_back(std::move(path));
    }
    wake_.notify_one();
  }

  // The next folder; false once every folder is walked. The folder taken
  // counts as busy until Done.
  bool Take(std::string& path) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return !folders_.empty() || busy_ == 0; });
    if (folders_.empty()) return false;
    path = std::move(folders_.back());  // deepest first: fewer folders queued at once
    folders_.pop_back();
    ++busy_;
    return true;
  }

  void Done() {
    std::lock_guard lock(mutex_);
    if (--busy_ == 0 && folders_.empty()) wake_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> folders_;
  unsigned busy_ = 0;
};

void Worker(FolderQueue& queue, FloorResult& result) {
  ::unshare(CLONE_FILES);
  std::string path;
  while (queue.Take(path)) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    ++result.hostCalls;
    if (fd >= 0) {
      VisitFolder(fd, result, [&](const char* name) { queue.Push(path + "/" + name); });
    }
    queue.Done();
  }
}

}  // namespace

FloorResult FloorWalkThreads(const std::string& root, unsigned threads) {
  FolderQueue queue(root);
  std::vector<FloorResult> results(threads);
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < threads; ++i) {
    pool.emplace_back([&queue, &results, i] { Worker(queue, results[i]); });
  }
  FloorResult total;
  for (unsigned i = 0; i < threads; ++i) {
    pool[i].join();
    total.files += results[i].files;
    total.opened += results[i].opened;
    total.matches += results[i].matches;
    total.hostCalls += results[i].hostCalls;
  }
  return total;
}

}  // namespace bench
