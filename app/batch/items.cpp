/*
 * Builds the list of items to scan from the paths given. Discover takes the paths in order: one it
 * cannot use becomes an item with a reason, a regular file is classified and expanded when it is a
 * container, and a folder becomes either one item or, with `images`, what AddImagesBelow finds
 * under it. WalkFiles does the recursion for that search and for CountOpenableBelow, which only
 * counts. RefuseRepeatedImages is a separate pass over a finished list and depends on the kinds
 * and absolute paths filled in before.
 */
#include "app/batch/items.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "app/batch/container_items.h"
#include "app/batch/image_kind.h"

namespace kestrum::batch {

namespace fs = std::filesystem;

namespace {

// Falls back to the path as given when it cannot be made absolute. Normalising works on the text
// alone: `/a/./b/../c` becomes `/a/c`, with no look at the disk.
std::string Absolute(const std::string& path) {
  std::error_code ec;
  const fs::path abs = fs::absolute(path, ec);
  return ec ? path : abs.lexically_normal().string();
}

Item Unusable(const std::string& given, const std::string& why) {
  Item item;
  item.given = given;
  item.absolute = Absolute(given);
  item.kind = ItemKind::kUnusable;
  item.why = why;
  return item;
}

Item FileItem(const std::string& given, ImageKind* seen = nullptr) {
  Item item;
  item.given = given;
  item.absolute = Absolute(given);
  const ImageKind kind = ClassifyImageFile(item.absolute);
  item.kind = kind.kind;
  item.fatPartitions = kind.fatPartitions;
  item.why = kind.why;
  item.size = kind.size;
  if (seen) *seen = kind;
  return item;
}

// Walks the regular files below `root` (symbolic links are not followed),
// calling `file` for each and `unreadable` for what cannot be read.
template <typename OnFile, typename OnUnreadable>
void WalkFiles(const fs::path& root, OnFile file, OnUnreadable unreadable) {
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
  if (ec) {
    unreadable(root, "folder cannot be read: " + ec.message());
    return;
  }
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::file_status status = it->symlink_status(ec);
    if (ec) continue;
    if (fs::is_directory(status)) {
      // Checked now so that a folder the walk cannot enter is named.
      std::error_code inner;
      fs::directory_iterator probe(it->path(), inner);
      if (inner) {
        unreadable(it->path(), "folder cannot be read: " + inner.message());
        // Without this the next increment would try to enter the folder too, and its error would
        // end the walk of everything still to come.
        it.disable_recursion_pending();
      }
      continue;
    }
    if (fs::is_regular_file(status)) file(it->path());
  }
  // A failed increment is what leaves `ec` set here; an error from symlink_status has been
  // overwritten by the increment that followed it.
  if (ec) unreadable(root, "folder cannot be read to the end: " + ec.message());
}

// Every image below `folder`; `given` is how the user named the folder.
void AddImagesBelow(const std::string& given, Discovery& out) {
  std::vector<Item> found;
  std::vector<PassedOver> passed;
  const fs::path root = Absolute(given);
  // With `disks` given and `/home/u/disks` as root, `/home/u/disks/a/b.img` is named
  // `disks/a/b.img`. The root itself comes here when it cannot be read, and keeps its given name
  // rather than gaining a `/.`.
  auto named = [&](const fs::path& path) {
    return path == root ? given : (fs::path(given) / path.lexically_relative(root)).string();
  };
  size_t images = 0;
  WalkFiles(
      root,
      [&](const fs::path& path) {
        ImageKind kind;
        Item item = FileItem(named(path), &kind);
        if (item.kind == ItemKind::kNotImage && ExpandContainer(item, found)) {
          ++images;
          return;
        }
        if (item.kind != ItemKind::kNotImage) {
          // An unusable file is listed but does not count as an image, so a folder with nothing
          // else still ends up in foldersWithoutImages.
          images += item.kind == ItemKind::kUnusable ? 0 : 1;
          found.push_back(std::move(item));
          return;
        }
        passed.push_back(PassedOver{item.given, item.why, kind.format, kind.size, kind.notScanned});
      },
      [&](const fs::path& path, const std::string& why) {
        found.push_back(Unusable(named(path), why));
      });
  // Directory order is unspecified, so this folder's finds are sorted before they are appended;
  // the paths given keep their own order in `out`.
  std::sort(found.begin(), found.end(),
            [](const Item& a, const Item& b) { return a.given < b.given; });
  std::sort(passed.begin(), passed.end(),
            [](const PassedOver& a, const PassedOver& b) { return a.path < b.path; });
  for (Item& item : found) out.items.push_back(std::move(item));
  for (PassedOver& p : passed) out.passedOver.push_back(std::move(p));
  if (images == 0) out.foldersWithoutImages.push_back(given);
}

}  // namespace

Openable CountOpenableBelow(const std::string& folder) {
  Openable found;
  WalkFiles(
      folder,
      [&found](const fs::path& path) {
        const ItemKind kind = ClassifyImageFile(path.string()).kind;
        if (kind == ItemKind::kDiskette || kind == ItemKind::kPartition ||
            kind == ItemKind::kDisk) {
          ++found.images;
        } else if (kind == ItemKind::kNotImage && IsContainerFile(path.string())) {
          ++found.containers;
        }
      },
      [](const fs::path&, const std::string&) {});
  return found;
}

Discovery Discover(const std::vector<std::string>& paths, bool images) {
  Discovery out;
  for (const std::string& given : paths) {
    std::error_code ec;
    // Links are followed here, so a link given by name stands for its target, unlike a link met
    // during a walk.
    const fs::file_status status = fs::status(given, ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
      // A loop of symbolic links, a folder on the way that cannot be searched.
      out.items.push_back(Unusable(given, ec == std::errc::too_many_symbolic_link_levels
                                              ? "too many levels of links"
                                              : "cannot be looked at: " + ec.message()));
    } else if (!fs::exists(status)) {
      out.items.push_back(Unusable(given, "no such file or folder"));
    } else if (fs::is_directory(status)) {
      if (images) {
        AddImagesBelow(given, out);
      } else {
        Item item;
        item.given = given;
        item.absolute = Absolute(given);
        item.kind = ItemKind::kFolder;
        // Its run reads any disk image or container in it as a plain file:
        // counted, so that the item is not called clean.
        const Openable below = CountOpenableBelow(item.absolute);
        item.unopenedImages = below.images;
        item.unopenedContainers = below.containers;
        out.items.push_back(std::move(item));
      }
    } else if (fs::is_regular_file(status)) {
      Item item = FileItem(given);
      // ExpandContainer gets out.items itself, so what it adds stands in the file's place in the
      // order. A plain file that does not expand is kept as an item here, whereas below an
      // `--images` folder it goes to passedOver.
      if (item.kind != ItemKind::kNotImage || !ExpandContainer(item, out.items)) {
        out.items.push_back(std::move(item));
      }
    } else {
      out.items.push_back(Unusable(given, "neither a folder nor a regular file"));
    }
  }
  return out;
}

std::vector<Item> DiscoverItems(const std::vector<std::string>& paths, bool images) {
  return Discover(paths, images).items;
}

void RefuseRepeatedImages(std::vector<Item>& items) {
  std::map<std::pair<dev_t, ino_t>, std::string> seen;
  for (Item& item : items) {
    if (item.kind != ItemKind::kDiskette && item.kind != ItemKind::kPartition &&
        item.kind != ItemKind::kDisk) {
      continue;
    }
    struct stat st {};
    if (::stat(item.absolute.c_str(), &st) != 0) continue;
    // Device and inode identify the file whatever path or link names it. emplace leaves an
    // existing entry alone, so `at->second` stays the name of the first item and later ones are
    // refused against it.
    const auto [at, fresh] = seen.emplace(std::make_pair(st.st_dev, st.st_ino), item.given);
    if (fresh) continue;
    item.kind = ItemKind::kUnusable;
    item.why = "the same image as " + at->second + ", which remove mode scans once";
  }
}

}  // namespace kestrum::batch
