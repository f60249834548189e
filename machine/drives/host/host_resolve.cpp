#include "machine/drives/host/host_resolve.h"

#include <algorithm>
#include <utility>

#include "machine/dos/path.h"

namespace machine {

namespace {

// Walks the folders of `dosDir` ("" or "\A\B", any case) from the root. The
// folders on the way are checked again only when they miss a name.
DosResult WalkWay(HostListings& listings, std::string_view dosDir, HostListings::Way& way) {
  way.rel.clear();
  way.viaLink = false;
  way.seen.assign(1, way.root);
  size_t start = 0;
  while (start < dosDir.size()) {
    size_t end = dosDir.find('\\', start);
    if (end == std::string_view::npos) end = dosDir.size();
    if (end > start) {
      const std::string part = dospath::UpperAscii(dosDir.substr(start, end - start));
      const HostDir* dir = nullptr;
      if (listings.Get(way.rel, dir, false) != 0) return dos_error::kPathNotFound;
      const HostEntry* entry = dir->Find(part);
      if (!entry) {
        if (listings.Get(way.rel, dir) != 0) return dos_error::kPathNotFound;
        entry = dir->Find(part);
      }
      if (!entry || !entry->isDir) return dos_error::kPathNotFound;
      const std::pair<dev_t, ino_t> id{entry->dev, entry->ino};
      // A link back to a folder on the way would make the path endless.
      if (std::find(way.seen.begin(), way.seen.end(), id) != way.seen.end()) {
        return dos_error::kPathNotFound;
      }
      way.seen.push_back(id);
      way.viaLink = way.viaLink || entry->isLink;
      way.rel = entry->rel;
    }
    start = end + 1;
  }
  return dos_error::kNone;
}

}  // namespace

std::vector<std::string> SplitDosPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) {
      parts.push_back(dospath::UpperAscii(std::string_view(path).substr(start, end - start)));
    }
    start = end + 1;
  }
  return parts;
}

DosResult FindHostEntry(HostListings& listings, const HostSandbox& sandbox, const std::string& path,
                        HostFound& out, bool trustHeld, bool trustedOnly) {
  out = HostFound{};
  // The last component and the folders before it.
  size_t end = path.size();
  while (end > 0 && path[end - 1] == '\\') --end;
  const size_t slash = end == 0 ? std::string::npos : path.rfind('\\', end - 1);
  const size_t leafStart = slash == std::string::npos ? 0 : slash + 1;
  const std::string_view dosDir = std::string_view(path).substr(0, leafStart);
  out.leaf.assign(path, leafStart, end - leafStart);
  for (char& c : out.leaf) c = dospath::UpperAscii(c);

  // The way to the last folder is kept while no held listing changes: a new
  // walk would read the same listings and touch nothing on the host.
  HostListings::Way& way = listings.way;
  way.root = sandbox.RootId();
  if (!way.valid || way.generation != listings.Generation() || way.dosDir != dosDir) {
    way.valid = false;
    if (const DosResult r = WalkWay(listings, dosDir, way)) return r;
    way.dosDir.assign(dosDir);
    way.generation = listings.Generation();
    way.valid = true;
  }
  out.way = &way;
  if (out.leaf.empty()) return dos_error::kNone;
  const HostDir* dir = nullptr;
  // The folder that holds the last name is checked against the host.
  if (listings.Get(way.rel, dir, !trustHeld, trustedOnly) != 0) return dos_error::kPathNotFound;
  HostListings::Way::Found& found = way.found;
  if (found.dir == dir && found.generation == listings.Generation() && found.path == path) {
    out.entry = found.entry;
    out.dir = dir;
    return dos_error::kNone;
  }
  out.entry = dir->Find(out.leaf);
  if (!out.entry && trustHeld) {
    if (listings.Get(way.rel, dir) != 0) return dos_error::kPathNotFound;
    out.entry = dir->Find(out.leaf);
  }
  out.dir = dir;
  if (out.entry) {
    found.dir = dir;
    found.entry = out.entry;
    found.generation = listings.Generation();
    found.path = path;
  }
  return dos_error::kNone;
}

DosResult ResolveHostPath(HostListings& listings, const HostSandbox& sandbox,
                          const std::string& path, HostTarget& out, bool trustHeld) {
  out = HostTarget{};
  HostFound found;
  if (const DosResult r = FindHostEntry(listings, sandbox, path, found, trustHeld)) return r;
  out.parentRel = found.way->rel;
  out.viaLink = found.way->viaLink;
  out.leaf = std::move(found.leaf);
  if (found.entry) {
    const auto& seen = found.way->seen;
    out.closesCircle = found.entry->isDir &&
                       std::find(seen.begin(), seen.end(),
                                 std::pair{found.entry->dev, found.entry->ino}) != seen.end();
    out.entry = *found.entry;
  }
  return dos_error::kNone;
}

DosResult ResolveHostDirectory(HostListings& listings, const HostSandbox& sandbox,
                               const std::string& path, std::string& rel, bool& viaLink) {
  // The held listing of the folder above names it; the folder's own listing,
  // which the caller gets next, is what is checked against the host.
  HostFound found;
  if (FindHostEntry(listings, sandbox, path, found, true, true) != dos_error::kNone) {
    return dos_error::kPathNotFound;
  }
  viaLink = found.way->viaLink;
  if (found.leaf.empty()) {
    rel.clear();
    return dos_error::kNone;
  }
  const HostEntry* entry = found.entry;
  if (!entry || !entry->isDir) return dos_error::kPathNotFound;
  const auto& seen = found.way->seen;
  if (std::find(seen.begin(), seen.end(), std::pair{entry->dev, entry->ino}) != seen.end()) {
    return dos_error::kPathNotFound;
  }
  viaLink = viaLink || entry->isLink;
  rel = entry->rel;
  return dos_error::kNone;
}

}  // namespace machine
