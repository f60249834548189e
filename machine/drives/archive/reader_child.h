#pragma once
// The archive library reads hostile bytes in a child process of its own: a
// fork of this one, with limits on its memory and processor time and a
// deadline, that hands the listing and the members' bytes back through a
// private memory-backed file as it reads them. When the child dies, the
// members it handed on before are kept and the contents say why the rest
// are not there.
#include <cstdint>

namespace machine::archive {

// How the reader child is bounded; tests shorten the deadline.
struct ReaderChildSettings {
  unsigned deadlineSeconds = 300;  // wall-clock and processor time alike
  // Test seam: the child raises SIGSEGV (kCrash) or waits past its deadline
  // (kHang) as soon as it has told the format, as a crash or a hang of the
  // library would. Only tests set it.
  enum class Fault { kNone, kCrash, kHang } fault = Fault::kNone;
};

ReaderChildSettings& ReaderChild();

}  // namespace machine::archive
