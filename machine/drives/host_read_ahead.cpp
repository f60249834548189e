#include "machine/drives/host_read_ahead.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace machine {

namespace {

constexpr unsigned kMostWorkers = 4;

// Opens `job` as the program would, and reads its first bytes when it is
// still the plain file the listing showed.
bool ReadHead(const HostSandbox& sandbox, const HostReadAhead::Job& job,
              HostReadAhead::Head& out) {
  const int raw = sandbox.Open(job.rel, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (raw < 0) return false;
  UniqueFd fd(raw);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_dev != job.dev || st.st_ino != job.ino) return false;
  out.dev = st.st_dev;
  out.ino = st.st_ino;
  out.size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
  out.mtime = st.st_mtim;
  out.length = 0;
  while (out.length < HostReadAhead::kHeadBytes) {
    const ssize_t n =
        ::pread(fd.get(), out.bytes + out.length, HostReadAhead::kHeadBytes - out.length,
                static_cast<off_t>(out.length));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    out.length += static_cast<uint32_t>(n);
  }
  // A file that changed size under the read is left to the program.
  return out.length == std::min(out.size, HostReadAhead::kHeadBytes);
}

}  // namespace

unsigned HostReadAhead::WorkersForThisProcess() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  const int cpus = CPU_COUNT(&set);
  return cpus <= 1 ? 0 : std::min(static_cast<unsigned>(cpus - 1), kMostWorkers);
}

HostReadAhead::HostReadAhead(const HostSandbox& sandbox, unsigned workers) : sandbox_(sandbox) {
  for (unsigned i = 0; i < workers; ++i) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // fewer threads; the program reads for itself what none reads ahead
    }
  }
}

HostReadAhead::~HostReadAhead() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void HostReadAhead::Want(std::vector<Job> jobs) {
  if (threads_.empty() || jobs.empty()) return;
  {
    std::lock_guard lock(mutex_);
    for (Job& job : jobs) jobs_.push_back(std::move(job));
    // The program has gone on past what was queued longest ago.
    while (jobs_.size() > kMaxJobs) jobs_.pop_front();
  }
  wake_.notify_all();
}

bool HostReadAhead::Take(const std::string& rel, dev_t dev, ino_t ino, Head& out) {
  std::lock_guard lock(mutex_);
  const auto it = heads_.find(rel);
  if (it == heads_.end()) return false;
  const bool same = it->second.head.dev == dev && it->second.head.ino == ino;
  if (same) out = it->second.head;
  heads_.erase(it);
  return same;
}

void HostReadAhead::Drop() {
  std::lock_guard lock(mutex_);
  ++epoch_;
  jobs_.clear();
  heads_.clear();
  age_.clear();
}

size_t HostReadAhead::HeldHeads() {
  std::lock_guard lock(mutex_);
  return heads_.size();
}

size_t HostReadAhead::QueuedJobs() {
  std::lock_guard lock(mutex_);
  return jobs_.size();
}

void HostReadAhead::Settle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return threads_.empty() || (jobs_.empty() && busy_ == 0); });
}

void HostReadAhead::Work() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    if (stop_) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    if (heads_.count(job.rel)) {
      if (busy_ == 0 && jobs_.empty()) idle_.notify_all();
      continue;
    }
    const uint64_t epoch = epoch_;
    ++busy_;
    lock.unlock();
    Head head;
    const bool read = ReadHead(sandbox_, job, head);
    lock.lock();
    --busy_;
    // A change of the drive while the read was under way voids it.
    if (read && epoch == epoch_) Keep(job.rel, head);
    if (busy_ == 0 && jobs_.empty()) idle_.notify_all();
  }
}

void HostReadAhead::Keep(const std::string& rel, const Head& head) {
  const uint64_t order = nextOrder_++;
  heads_[rel] = Held{head, order};
  age_.emplace_back(rel, order);
  // Every held head has one entry here, so this bounds both; the entries of
  // heads already taken are the oldest and go first.
  while (age_.size() > kMaxHeads) {
    const auto it = heads_.find(age_.front().first);
    if (it != heads_.end() && it->second.order == age_.front().second) heads_.erase(it);
    age_.pop_front();
  }
}

}  // namespace machine
