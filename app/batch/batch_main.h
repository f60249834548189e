#pragma once
// `kestrum batch`: scans a collection of folders and disk images, each item
// in headless, unattended kestrum runs of its own, several at a time.
namespace kestrum::batch {

// `argv[0]` is "batch"; the rest are its options and paths. Returns the
// process's status: 0 every item scanned and clean, 1 anything found, 2 an
// item that could not be scanned, 64 a wrong option, 74 findings that could
// not be written.
int RunBatch(int argc, char** argv);

}  // namespace kestrum::batch
