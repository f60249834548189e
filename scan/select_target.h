#pragma once
// The command line turned into the target of the scan and its options.
namespace kestrum {

void SelectTarget();

}  // namespace kestrum
