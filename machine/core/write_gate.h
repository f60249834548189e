#pragma once
// The one door every change to a host file or disk image goes through: a
// data write, a truncation, a creation, a deletion, a rename, a folder made or
// removed, a change of attributes, permissions or stamp, and every sector
// written to an image. The machine's own output (screen files, findings,
// recordings) does not pass here: it is not the user's data.
//
// The gate counts these changes, so that a test can cut a run off just before
// any one of them (crash_after_writes) or make that one fail
// (fail_after_writes with fail_write_kind).
#include <cstdint>

namespace machine::write_gate {

enum class FailKind : uint8_t { kIo, kFull };

// What the caller does with the write it is about to make.
enum class Verdict : uint8_t {
  kGo,        // make it
  kIoError,   // report an I/O error, change nothing
  kDiskFull,  // report a full disk, change nothing
};

// Resets the count; 0 leaves that injection off.
void Arm(uint64_t crashAt, uint64_t failAt, FailKind kind);

// Counts one write, called just before it is made. At the crash point the
// process ends at once, as a kill would: no destructors run and nothing
// buffered is flushed.
Verdict Pass();

// Writes counted since the last Arm.
uint64_t Count();

}  // namespace machine::write_gate
