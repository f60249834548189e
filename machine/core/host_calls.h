#pragma once
// A count of the machine's calls to the host's file services (opens, stats,
// reads, writes, listings, closes of the drives and disk images), for the
// benchmark: the program's thread and the read-ahead's workers apart.
#include <atomic>
#include <cstdint>

namespace machine::host_calls {

namespace detail {
// Each on a cache line of its own, so that the workers' counts do not
// bounce the program's between processors.
struct alignas(64) Counter {
  std::atomic<uint64_t> n{0};
};
inline Counter program;
inline Counter workers;
// A worker's calls, kept on its own thread and added to `workers` when the
// thread ends: the workers share no line they write at every call.
struct WorkerTally {
  bool on = false;
  uint64_t n = 0;
  ~WorkerTally() {
    if (n != 0) workers.n.fetch_add(n, std::memory_order_relaxed);
  }
};
inline thread_local WorkerTally worker;
}  // namespace detail

// One call to the host by this thread.
inline void Note() {
  if (detail::worker.on) {
    ++detail::worker.n;
  } else {
    detail::program.n.fetch_add(1, std::memory_order_relaxed);
  }
}
// Passes a call's result on, counting the call.
template <typename T>
T Counted(T result) {
  Note();
  return result;
}

// This thread reads ahead for the program: its calls count apart, and are
// in the counts once it has ended.
inline void MarkWorkerThread() {
  detail::worker.on = true;
}

struct Counts {
  uint64_t program = 0;
  uint64_t workers = 0;
};
inline Counts Now() {
  return Counts{detail::program.n.load(std::memory_order_relaxed),
                detail::workers.n.load(std::memory_order_relaxed)};
}

// With KESTRUM_HOST_CALLS set in the environment, the process prints the
// counts on standard error when it exits:
// "host calls: program N, workers M".
void ReportAtExitWhenAsked();

}  // namespace machine::host_calls
