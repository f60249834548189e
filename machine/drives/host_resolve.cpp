/*
 * Walks a DOS path name by name through the cached listings, continuing from each folder's
 * link-free path and refusing to pass through one already seen. ResolveHostPath reports success
 * even when the last name is missing, giving its parent and leaf, so callers must look at the
 * entry; ResolveHostDirectory does so and accepts only an existing folder or the root.
 */
#include "machine/drives/host_resolve.h"

#include <algorithm>
#include <utility>

namespace machine {

// Empty parts vanish: "\games\\doom" gives GAMES and DOOM, while "" and "\" give no parts at all,
// meaning the root. Only ASCII letters are upper-cased.
std::vector<std::string> SplitDosPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) {
      std::string part = path.substr(start, end - start);
      for (char& c : part) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      parts.push_back(std::move(part));
    }
    start = end + 1;
  }
  return parts;
}

DosResult ResolveHostPath(HostListings& listings, const HostSandbox& sandbox,
                          const std::string& path, HostTarget& out, bool trustHeld) {
  out = HostTarget{};
  const std::vector<std::string> parts = SplitDosPath(path);
  // Folders seen on the way: a link back to one of them would make the path
  // endless, so it leads nowhere.
  std::vector<std::pair<dev_t, ino_t>> seen{sandbox.RootId()};
  std::string rel;
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const HostDir* dir = nullptr;
    // Folders on the way are checked again only when they miss a name; the
    // folder that holds the last name always is.
    if (listings.Get(rel, dir, last && !trustHeld) != 0) return dos_error::kPathNotFound;
    const HostEntry* entry = dir->Find(parts[i]);
    // The name may be newer than the held listing, so a miss is looked up once more after
    // revalidation. An untrusted last name skips this, having just been checked.
    if (!entry && (!last || trustHeld)) {
      if (listings.Get(rel, dir) != 0) return dos_error::kPathNotFound;
      entry = dir->Find(parts[i]);
    }
    if (last) {
      out.parentRel = rel;
      out.leaf = parts[i];
      if (entry) out.entry = *entry;
      // Only a flag, as the name itself exists. With a link UP in \A to the root, \A\UP resolves
      // with closesCircle set, but \A\UP\A fails below.
      out.closesCircle =
          entry && entry->isDir &&
          std::find(seen.begin(), seen.end(), std::pair{entry->dev, entry->ino}) != seen.end();
      return dos_error::kNone;
    }
    if (!entry || !entry->isDir) return dos_error::kPathNotFound;
    const std::pair<dev_t, ino_t> id{entry->dev, entry->ino};
    if (std::find(seen.begin(), seen.end(), id) != seen.end()) return dos_error::kPathNotFound;
    seen.push_back(id);
    out.viaLink = out.viaLink || entry->isLink;
    rel = entry->rel;
  }
  // Reached only when the path has no parts, so `rel` is still the empty root path.
  out.parentRel = rel;
  return dos_error::kNone;
}

DosResult ResolveHostDirectory(HostListings& listings, const HostSandbox& sandbox,
                               const std::string& path, std::string& rel, bool& viaLink) {
  HostTarget target;
  if (ResolveHostPath(listings, sandbox, path, target) != dos_error::kNone) {
    return dos_error::kPathNotFound;
  }
  viaLink = target.viaLink;
  if (target.IsRoot()) {
    rel.clear();
    return dos_error::kNone;
  }
  if (!target.entry || !target.entry->isDir) return dos_error::kPathNotFound;
  if (target.closesCircle) return dos_error::kPathNotFound;
  // The walk records links only for folders it passes through, so the last name's own link is
  // added here.
  viaLink = viaLink || target.entry->isLink;
  rel = target.entry->rel;
  return dos_error::kNone;
}

}  // namespace machine
