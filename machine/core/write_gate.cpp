/*
 * Numbers the host writes and, at the armed positions, kills the process or returns a failure.
 */
#include "machine/core/write_gate.h"

#include <signal.h>
#include <unistd.h>

namespace machine::write_gate {

namespace {

uint64_t gCount = 0;
// Positions count from 1; Pass increments before comparing, so 0 matches no write.
uint64_t gCrashAt = 0;
uint64_t gFailAt = 0;
FailKind gKind = FailKind::kIo;

}  // namespace

void Arm(uint64_t crashAt, uint64_t failAt, FailKind kind) {
  gCount = 0;
  gCrashAt = crashAt;
  gFailAt = failAt;
  gKind = kind;
}

Verdict Pass() {
  ++gCount;
  if (gCount == gCrashAt) {
    ::kill(::getpid(), SIGKILL);
    ::_exit(137);  // not reached
  }
  // An exact match fails just that one write; those after it go ahead.
  if (gCount == gFailAt) return gKind == FailKind::kFull ? Verdict::kDiskFull : Verdict::kIoError;
  return Verdict::kGo;
}

uint64_t Count() {
  return gCount;
}

}  // namespace machine::write_gate
