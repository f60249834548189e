#pragma once
// DOS paths of a host drive to host objects. Every component is looked up in
// its folder's listing, so only names the drive itself showed can be reached;
// a component that passes a symbolic link marks the result as read-only.
#include <optional>
#include <string>
#include <vector>

#include "machine/drives/host/host_listing.h"

namespace machine {

struct HostTarget {
  std::string parentRel;           // link-free folder that holds the last component
  std::string leaf;                // the last DOS component; empty for the root
  std::optional<HostEntry> entry;  // none for the root or a name not there (a copy)
  bool viaLink = false;            // a folder on the way was a symbolic link
  bool closesCircle = false;       // the last component is a folder already on the way
  bool IsRoot() const { return leaf.empty(); }
};

// What FindHostEntry found: pointers into the listings, valid until the next
// call that lists, looks up or changes anything on the drive.
struct HostFound {
  std::string leaf;                  // the last DOS component; empty for the root
  const HostEntry* entry = nullptr;  // none for the root or a name not there
  const HostDir* dir = nullptr;      // the listing `entry` is in
  const HostListings::Way* way = nullptr;
};

// The upper-case components of a normalised path ("\" gives none).
std::vector<std::string> SplitDosPath(const std::string& path);

// Walks all but the last component. kPathNotFound when a folder on the way
// is missing, is a file, or leads round in a circle of links. The folder that
// holds the last name is checked against the host unless `trustHeld` is set
// and its held listing shows that name.
DosResult ResolveHostPath(HostListings& listings, const HostSandbox& sandbox,
                          const std::string& path, HostTarget& out, bool trustHeld = false);

// ResolveHostPath without copies, for lookups and opens. With `trustedOnly`
// a held listing built within the tick of its folder's last change is
// checked all the same.
DosResult FindHostEntry(HostListings& listings, const HostSandbox& sandbox, const std::string& path,
                        HostFound& out, bool trustHeld = false, bool trustedOnly = false);

// The link-free path of the folder `path` names, from the held listing of
// the folder above it (the caller checks the folder's own listing against
// the host). kPathNotFound otherwise.
DosResult ResolveHostDirectory(HostListings& listings, const HostSandbox& sandbox,
                               const std::string& path, std::string& rel, bool& viaLink);

}  // namespace machine
