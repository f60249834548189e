#pragma once
// A host directory as a DOS drive: 8.3 names and stable ~N aliases, a
// deterministic search order, attributes from the permissions and the
// user.DOSATTRIB extended attribute, and a sandbox that keeps every path
// inside the directory.
//
// Symbolic links: one whose target lies outside the directory (or nowhere) is
// not listed, so no DOS name reaches it; one whose target lies inside is
// listed read-only and can be read or walked, but nothing is ever created,
// written, renamed, deleted or re-attributed through it. A folder link that
// leads back to a folder already on the path leads nowhere (path not found),
// so a walk of the tree ends. Pipes, sockets and device nodes are not listed.
//
// Names handed out stay with their files for the drive's lifetime (a rename
// keeps the name DOS asked for and the file's place in the search order); a
// fresh drive over the same tree gives the same names and order again.
#include <functional>
#include <memory>
#include <string>

#include "machine/dos/drive.h"

namespace machine {

// How much a host drive holds at most. The defaults serve every drive; a
// test crosses them with a small tree.
struct HostDriveBounds {
  // Folder listings held; a listing a search in progress holds is kept beyond.
  size_t heldListings = 256;
  // Entries of the folders the read-ahead has listed and the program not yet taken.
  size_t listedAheadEntries = 4096;
};

struct HostDriveOptions {
  bool readOnly = false;
  bool remote = false;
  bool subst = false;
  // Told each time the host refuses what the drive needs to serve DOS: an
  // entry it cannot look at, a folder it cannot list, a listed file it
  // cannot open (gone, or not readable). Host path and the host's words.
  std::function<void(const std::string& hostPath, const std::string& error)> problems = nullptr;
  // Worker threads read ahead what the program is about to open. They
  // start when the walk first comes to a folder with subfolders, or opens
  // a file in a folder with at least `readAheadStartFiles` more files.
  // The folders they list ahead come with their files' first bytes once
  // the program has opened a file of a listed folder, or from the start
  // with `readAheadFilesAtOnce`.
  bool readAhead = false;
  size_t readAheadStartFiles = 8;
  bool readAheadFilesAtOnce = false;
  HostDriveBounds bounds = {};
};

// Waits until the read-ahead of a host drive has nothing queued or under way;
// false when `drive` is no host drive or reads nothing ahead (tests).
bool SettleReadAhead(Drive& drive);
// The files whose first bytes the read-ahead of a host drive holds, has
// queued or has read with listings not yet taken; 0 for any other drive
// (tests).
size_t HeldReadAhead(Drive& drive);

// Throws HostError(66) when hostPath is not an existing directory.
std::unique_ptr<Drive> MakeHostDrive(const std::string& hostPath, const HostDriveOptions& options);

}  // namespace machine
