#pragma once
// A count of the machine's calls to the host's file services (opens, stats,
// reads, writes, listings, closes of the drives and disk images), for the
// benchmark: the program's thread and the read-ahead's workers apart.
#include <atomic>
#include <cstdint>

namespace machine::host_calls {

namespace detail {
inline std::atomic<uint64_t> program{0};
inline std::atomic<uint64_t> workers{0};
inline thread_local bool onWorker = false;
}  // namespace detail

// One call to the host by this thread.
inline void Note() {
  (detail::onWorker ? detail::workers : detail::program).fetch_add(1, std::memory_order_relaxed);
}
// Passes a call's result on, counting the call.
template <typename T>
T Counted(T result) {
  Note();
  return result;
}

// This thread reads ahead for the program: its calls count apart.
inline void MarkWorkerThread() {
  detail::onWorker = true;
}

struct Counts {
  uint64_t program = 0;
  uint64_t workers = 0;
};
inline Counts Now() {
  return Counts{detail::program.load(std::memory_order_relaxed),
                detail::workers.load(std::memory_order_relaxed)};
}

// With KESTRUM_HOST_CALLS set in the environment, the process prints the
// counts on standard error when it exits:
// "host calls: program N, workers M".
void ReportAtExitWhenAsked();

}  // namespace machine::host_calls
