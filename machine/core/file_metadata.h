#pragma once
// What a copy that takes a host file's place must carry of the file besides
// its bytes: its owner and group, its extended attributes (the POSIX access
// ACL, users' attributes, the stored DOS attribute byte, and the security
// and trusted ones as far as the process may set them) and, last, its mode,
// so that neither the change of owner (which clears set-user-ID and
// set-group-ID) nor the ACL (which sets the group bits from its mask) spoils
// it. Nothing is widened: where the owner, the group, the ACL or a user's
// attribute cannot be carried, no copy is used.
#include <sys/stat.h>

#include <string>

namespace machine {

// Gives the new file open as `copy` what the file open as `original` (whose
// fstat is `st`) has. False, with `why` set, when the copy cannot stand for
// the file.
bool CarryFileMetadata(int original, const struct stat& st, int copy, std::string& why);

}  // namespace machine
