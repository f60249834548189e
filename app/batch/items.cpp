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

Item FileItem(const std::string& given) {
  Item item;
  item.given = given;
  item.absolute = Absolute(given);
  const ImageKind kind = ClassifyImageFile(item.absolute);
  item.kind = kind.kind;
  item.fatPartitions = kind.fatPartitions;
  item.why = kind.why;
  return item;
}

// Every image below `folder`; `given` is how the user named the folder.
void AddImagesBelow(const std::string& given, std::vector<Item>& out) {
  std::vector<Item> found;
  std::error_code ec;
  const fs::path root = Absolute(given);
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
  if (ec) {
    out.push_back(Unusable(given, "folder cannot be read: " + ec.message()));
    return;
  }
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::file_status status = it->symlink_status(ec);
    if (ec) continue;
    const std::string name = (fs::path(given) / it->path().lexically_relative(root)).string();
    if (fs::is_directory(status)) {
      // Checked now so that a folder the walk cannot enter is named.
      std::error_code inner;
      fs::directory_iterator probe(it->path(), inner);
      if (inner) {
        found.push_back(Unusable(name, "folder cannot be read: " + inner.message()));
        it.disable_recursion_pending();
      }
      continue;
    }
    if (!fs::is_regular_file(status)) continue;
    Item item = FileItem(name);
    if (item.kind == ItemKind::kNotImage && ExpandContainer(item, found)) continue;
    if (item.kind != ItemKind::kNotImage) found.push_back(std::move(item));
  }
  if (ec) found.push_back(Unusable(given, "folder cannot be read to the end: " + ec.message()));
  std::sort(found.begin(), found.end(),
            [](const Item& a, const Item& b) { return a.given < b.given; });
  for (Item& item : found) out.push_back(std::move(item));
}

}  // namespace

std::vector<Item> DiscoverItems(const std::vector<std::string>& paths, bool images) {
  std::vector<Item> out;
  for (const std::string& given : paths) {
    std::error_code ec;
    const fs::file_status status = fs::status(given, ec);
    if (!fs::exists(status)) {
      out.push_back(Unusable(given, "no such file or folder"));
    } else if (fs::is_directory(status)) {
      if (images) {
        AddImagesBelow(given, out);
      } else {
        Item item;
        item.given = given;
        item.absolute = Absolute(given);
        item.kind = ItemKind::kFolder;
        out.push_back(std::move(item));
      }
    } else if (fs::is_regular_file(status)) {
      Item item = FileItem(given);
      if (item.kind != ItemKind::kNotImage || !ExpandContainer(item, out)) {
        out.push_back(std::move(item));
      }
    } else {
      out.push_back(Unusable(given, "neither a folder nor a regular file"));
    }
  }
  return out;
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
    const auto [at, fresh] = seen.emplace(std::make_pair(st.st_dev, st.st_ino), item.given);
    if (fresh) continue;
    item.kind = ItemKind::kUnusable;
    item.why = "the same image as " + at->second + ", which remove mode scans once";
  }
}

}  // namespace kestrum::batch
