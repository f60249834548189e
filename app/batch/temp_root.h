#pragma once
// The batch's own temporary folder below $TMPDIR (else /tmp), marked with
// its owner: the process id and that process's start time. A batch that was
// killed outright (SIGKILL) cannot remove its folder; a later batch does,
// once the owner is gone. Folders of other programs, other users, or of a
// batch still running are never touched.
#include <string>

namespace kestrum::batch {

// Removes the stale folders of earlier batches, then makes and marks a new
// one. Throws std::runtime_error, saying why, when none can be made.
std::string MakeTempRoot();

// `folder`, a temporary folder of an earlier batch: removed when it belongs
// to the current user and its mark names an owner that is gone; else left
// alone. True when removed.
bool RemoveIfStale(const std::string& folder);

}  // namespace kestrum::batch
