#pragma once
// The run time's way into the machine's DOS, and its error convention.
#include "machine/core/machine.h"
#include "system/rtl/io_result.h"

namespace kestrum::rtl::detail {

inline machine::Dos& TheDos() {
  return machine::Current().dos();
}

// Records a failing DOS result in the pending I/O result; true when it failed.
inline bool Failed(machine::DosResult r) {
  if (r == machine::dos_error::kNone) return false;
  SetIoResult(FromDosError(r));
  return true;
}

}  // namespace kestrum::rtl::detail
