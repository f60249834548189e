#include "machine/drives/host/host_read_ahead.h"

#include "machine/core/host_calls.h"
#include "machine/drives/host/host_listing.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <system_error>

namespace machine {

namespace {

// Slots a worker claims at a time: few, so that the files the program
// wants first are read by several workers at once, and enough that a folder
// is opened once for several of its files.
constexpr size_t kRun = 8;

// Opens the name `name` of the folder open as `dirFd` and reads its first
// bytes when it is still the plain file the listing showed: the one fstat of
// the open file is the proof that the bytes are that file's.
bool ReadHeadAt(int dirFd, const char* name, const HostReadAhead::Job& job,
                HostReadAhead::Head& out) {
  UniqueFd fd;
  struct stat st {};
  if (!OpenListedPlainFile(dirFd, name, fd, st)) return false;
  if (st.st_dev != job.dev || st.st_ino != job.ino) return false;
  return HostReadAhead::ReadHeadOf(fd.get(), st, out);
}

}  // namespace

bool HostReadAhead::ReadHeadOf(int fd, const struct stat& st, Head& out) {
  out.dev = st.st_dev;
  out.ino = st.st_ino;
  out.size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
  out.mtime = st.st_mtim;
  out.length = 0;
  // An empty file needs no read: what it holds is known.
  const uint32_t want = std::min(out.size, kHeadBytes);
  while (out.length < want) {
    const ssize_t n = host_calls::Counted(::pread(
        fd, out.bytes + out.length, kHeadBytes - out.length, static_cast<off_t>(out.length)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    out.length += static_cast<uint32_t>(n);
  }
  // A file that changed size under the read is left to the program.
  return out.length == want;
}

unsigned HostReadAhead::WorkersForThisProcess() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  const int cpus = CPU_COUNT(&set);
  return cpus <= 1 ? 0 : std::min(static_cast<unsigned>(cpus), kMostWorkers);
}

HostReadAhead::HostReadAhead(const HostSandbox& sandbox, unsigned workers, size_t startFiles,
                             size_t maxListedEntries)
    : sandbox_(sandbox),
      startFiles_(startFiles),
      maxListedEntries_(maxListedEntries),
      workers_(workers) {}

// The workers start with the first walk worth reading ahead of: a short run
// that lists a folder or two (a diskette's program drive, /COMP) never pays
// for threads that would have nothing to do.
bool HostReadAhead::Start() {
  if (!threads_.empty()) return true;
  if (started_) return false;
  started_ = true;
  // The workers start with every signal blocked: signals go to the
  // program's thread, whose handlers expect its descriptors.
  sigset_t all, before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &before);
  for (unsigned i = 0; i < workers_; ++i) {
    try {
      threads_.emplace_back([this] {
        host_calls::MarkWorkerThread();
        Work();
      });
    } catch (const std::system_error&) {
      break;  // fewer threads; the program reads for itself what none reads ahead
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return !threads_.empty();
}

HostReadAhead::~HostReadAhead() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void HostReadAhead::Want(std::vector<Job> jobs) {
  if (threads_.empty() && (jobs.size() < startFiles_ || !Start())) return;
  // A file held already, and not taken or dropped since, is not read again.
  std::erase_if(jobs, [this](const Job& job) {
    const Slot* held = Indexed(job.rel, job.dev, job.ino);
    return held && !held->gone;
  });
  if (jobs.empty()) return;
  if (jobs.size() > kMaxHeads) jobs.resize(kMaxHeads);
  auto batch = std::make_shared<Batch>(jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) batch->slots[i].job = std::move(jobs[i]);
  Hold(batch);
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(batch));
  // One worker wakes; it wakes the next when there is more than it can do.
  wake_.notify_one();
}

void HostReadAhead::HoldRead(std::vector<Job> jobs, std::vector<Head> heads) {
  if (jobs.empty()) return;
  const size_t n = std::min(jobs.size(), kMaxHeads);
  auto batch = std::make_shared<Batch>(n);
  for (size_t i = 0; i < n; ++i) {
    Slot& slot = batch->slots[i];
    slot.job = std::move(jobs[i]);
    slot.head = heads[i];
    slot.state.store(kReady, std::memory_order_relaxed);
  }
  batch->next.store(n);
  batch->done.store(n);
  Hold(std::move(batch));
}

HostReadAhead::Slot* HostReadAhead::Indexed(const std::string& rel, dev_t dev, ino_t ino) const {
  const auto it = index_.find(ino);
  if (it == index_.end()) return nullptr;
  Slot* slot = it->second;
  return slot->job.dev == dev && slot->job.rel == rel ? slot : nullptr;
}

void HostReadAhead::Hold(std::shared_ptr<Batch> batch) {
  for (Slot& slot : batch->slots) index_[slot.job.ino] = &slot;
  heldSlots_ += batch->slots.size();
  held_.push_back(std::move(batch));
  // The program has gone on past the folders held longest.
  std::lock_guard lock(mutex_);
  while (heldSlots_ > kMaxHeads) {
    const std::shared_ptr<Batch>& oldest = held_.front();
    std::erase(queue_, oldest);
    for (Slot& slot : oldest->slots) {
      const auto it = index_.find(slot.job.ino);
      if (it != index_.end() && it->second == &slot) index_.erase(it);
    }
    heldSlots_ -= oldest->slots.size();
    held_.pop_front();
  }
}

bool HostReadAhead::Take(const std::string& rel, dev_t dev, ino_t ino, Head& out) {
  Slot* found = Indexed(rel, dev, ino);
  if (!found || found->gone) return false;
  Slot& slot = *found;
  slot.gone = true;
  uint32_t state = slot.state.load(std::memory_order_acquire);
  // Not begun: no worker opens it now, the caller does.
  if (state == kQueued && slot.state.compare_exchange_strong(state, kOwnOpen)) return false;
  // Begun: done sooner than an open of the caller's own.
  while (state == kReading) {
    slot.state.wait(kReading, std::memory_order_acquire);
    state = slot.state.load(std::memory_order_acquire);
  }
  if (state != kReady) return false;
  out = slot.head;
  return true;
}

void HostReadAhead::Drop(const std::string& rel, dev_t dev, ino_t ino) {
  const auto touched = [&](const Job& job) {
    if (rel.empty() || (ino != 0 && job.dev == dev && job.ino == ino)) return true;
    return job.rel.starts_with(rel) && (job.rel.size() == rel.size() || job.rel[rel.size()] == '/');
  };
  // A slot whose read is still under way is dropped as well: it may have
  // read the bytes before the change.
  for (const auto& batch : held_) {
    for (Slot& slot : batch->slots) {
      if (!slot.gone && touched(slot.job)) slot.gone = true;
    }
  }
  if (!threads_.empty()) DropListings(rel, dev, ino);
}

size_t HostReadAhead::Held() const {
  return heldSlots_;
}

size_t HostReadAhead::HeadsListed() const {
  std::lock_guard lock(mutex_);
  size_t heads = 0;
  for (const auto& [rel, raw] : listed_) heads += raw->heads.size();
  return heads;
}

void HostReadAhead::Settle() {
  std::unique_lock lock(mutex_);
  const auto settled = [this] {
    if (threads_.empty()) return true;
    if (MayList() || !listing_.empty()) return false;
    for (const auto& batch : held_) {
      const size_t n = batch->slots.size();
      const bool queued = std::find(queue_.begin(), queue_.end(), batch) != queue_.end();
      if (queued && batch->next.load() < n) return false;
      if (batch->done.load() < std::min(batch->next.load(), n)) return false;
    }
    return true;
  };
  while (!settled()) idle_.wait_for(lock, std::chrono::milliseconds(1));
}

void HostReadAhead::Work() {
  // A table of descriptors of the thread's own, holding only the drive's
  // root: the program's opens and closes then take no lock the workers
  // share, and nothing of the program's stays open here.
  if (::unshare(CLONE_FILES) == 0) {
    const unsigned root = static_cast<unsigned>(sandbox_.RootFd());
    if (root > 0) ::close_range(0, root - 1, 0);
    ::close_range(root + 1, ~0u, 0);
  }
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty() || MayList(); });
    if (stop_) return;
    // The files of the folder being scanned come first: the program wants
    // them before the folders after it.
    if (queue_.empty()) {
      ListNext(lock);
      if (MayList()) wake_.notify_one();
      continue;
    }
    std::shared_ptr<Batch> batch = queue_.front();
    lock.unlock();
    if (batch->slots.size() - std::min(batch->next.load(), batch->slots.size()) > kRun) {
      wake_.notify_one();
    }
    ReadBatch(*batch);
    lock.lock();
    if (!queue_.empty() && queue_.front() == batch) queue_.pop_front();
    batch.reset();
  }
}

void HostReadAhead::ReadBatch(Batch& batch) {
  const size_t n = batch.slots.size();
  UniqueFd dir;
  std::string_view dirRel;
  bool haveDir = false;
  for (size_t from = batch.next.fetch_add(kRun); from < n; from = batch.next.fetch_add(kRun)) {
    const size_t to = std::min(n, from + kRun);
    for (size_t i = from; i < to; ++i) {
      Slot& slot = batch.slots[i];
      uint32_t queued = kQueued;
      if (slot.state.compare_exchange_strong(queued, kReading, std::memory_order_acq_rel)) {
        // The folder and the name as the listing gave them: a link-free path
        // below the root, its last component a plain name.
        const std::string& rel = slot.job.rel;
        const size_t slash = rel.rfind('/');
        const std::string_view parent = slash == std::string::npos
                                            ? std::string_view{}
                                            : std::string_view(rel).substr(0, slash);
        if (!haveDir || parent != dirRel) {
          dir = UniqueFd(sandbox_.Open(std::string(parent), O_RDONLY | O_DIRECTORY));
          dirRel = parent;
          haveDir = true;
        }
        const char* name = rel.c_str() + (slash == std::string::npos ? 0 : slash + 1);
        const bool read = dir.valid() && ReadHeadAt(dir.get(), name, slot.job, slot.head);
        slot.state.store(read ? kReady : kFailed, std::memory_order_release);
        slot.state.notify_all();
      }
      if (batch.done.fetch_add(1) + 1 == n) {
        std::lock_guard done(mutex_);
        idle_.notify_all();
      }
    }
  }
}

}  // namespace machine
