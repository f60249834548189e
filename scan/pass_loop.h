#pragma once
// The pass loop: one pass over the target, and on a diskette drive the
// question for a further diskette.
namespace kestrum {

// Runs pass after pass until the last, then ends the program (stop with code 0).
[[noreturn]] void RunPasses();

}  // namespace kestrum
