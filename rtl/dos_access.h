#pragma once
// The run time's way into the machine's DOS, and its error convention.
#include "machine/dos/dos.h"
#include "rtl/files.h"
#include "rtl/io_result.h"
#include "rtl/platform.h"

namespace kestrum::rtl::detail {

inline machine::Dos& TheDos() {
  return ThePlatform().dos;
}

// Records a failing DOS result in the pending I/O result; true when it failed.
inline bool Failed(machine::DosResult r) {
  if (r == machine::dos_error::kNone) return false;
  SetIoResult(FromDosError(r));
  return true;
}

// Closes `f` when it is open, then opens it by `openBy` (a DOS open or create
// that hands out a handle); false, with the I/O result set, when that failed.
template <typename FileType, typename OpenBy>
bool Reopen(FileType& f, OpenBy openBy) {
  if (f.open) Close(f);
  uint16_t handle = 0;
  if (Failed(openBy(handle))) return false;
  f.handle = handle;
  f.open = true;
  return true;
}

}  // namespace kestrum::rtl::detail
