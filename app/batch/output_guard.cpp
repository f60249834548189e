/*
 * Finds out whether writing to a file would damage an item, and returns the message to show, or an
 * empty string when there is no clash. OutputClash works on a path and must be called before the
 * file is opened for writing; StandardFileClash works on a descriptor that is already open. Both
 * compare files by identity through ItemThatIs, and OutputClash also looks for folder items around
 * the path.
 */
#include "app/batch/output_guard.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace kestrum::batch {

namespace fs = std::filesystem;

namespace {

// Device and inode see through links and spellings; a path that cannot be examined matches
// nothing.
bool SameFile(const struct stat& a, const std::string& path) {
  struct stat b {};
  return ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

fs::path Resolved(const std::string& path) {
  std::error_code ec;
  const fs::path abs = fs::absolute(path, ec);
  if (ec) return {};
  // The output may not exist yet: weakly_canonical resolves the part that does and keeps the rest.
  const fs::path real = fs::weakly_canonical(abs, ec);
  return ec ? abs.lexically_normal() : real;
}

// Whether `inner` is `folder` or lies below it.
bool Within(const fs::path& inner, const fs::path& folder) {
  if (inner.empty() || folder.empty()) return false;
  auto a = inner.begin();
  // Compared part by part, not as text: /a/bc is not within /a/b, but /a/b/c is.
  for (auto b = folder.begin(); b != folder.end(); ++b, ++a) {
    if (b->empty()) continue;  // the empty last part of "dir/"
    if (a == inner.end() || *a != *b) return false;
  }
  return true;
}

std::string Clash(const std::string& option, const std::string& output, const std::string& item,
                  bool inside) {
  return option + " " + output +
         (inside ? " is inside the folder item " + item + ": nothing is written into an item"
                 : " is the item " + item + ": writing it would empty the item");
}

}  // namespace

// The item that the file `out` is, if any.
const std::string* ItemThatIs(const struct stat& out, const std::vector<std::string>& given,
                              const std::vector<Item>& items) {
  // The named paths come first and whatever their kind, so one that became kUnusable is still
  // protected. The items then add the images found below folders.
  for (const std::string& path : given) {
    if (SameFile(out, path)) return &path;
  }
  for (const Item& item : items) {
    if (item.kind == ItemKind::kUnusable || item.kind == ItemKind::kFolder) continue;
    if (SameFile(out, item.absolute)) return &item.given;
  }
  return nullptr;
}

std::string OutputClash(const std::string& option, const std::string& output,
                        const std::vector<std::string>& given, const std::vector<Item>& items) {
  struct stat out {};
  if (::stat(output.c_str(), &out) == 0) {
    if (const std::string* item = ItemThatIs(out, given, items)) {
      return Clash(option, output, *item, false);
    }
  }
  // Reached for a new file too, since creating it would already change a folder item.
  const fs::path resolved = Resolved(output);
  for (const Item& item : items) {
    // With --images the named folder is no item itself, so the findings may lie in it.
    if (item.kind != ItemKind::kFolder) continue;
    if (Within(resolved, Resolved(item.absolute))) {
      return Clash(option, output, item.given, true);
    }
  }
  return {};
}

std::string StandardFileClash(int fd, const std::string& name,
                              const std::vector<std::string>& given,
                              const std::vector<Item>& items) {
  struct stat out {};
  // Only a regular file can be an item to damage here; a terminal, a pipe or /dev/null passes.
  if (::fstat(fd, &out) != 0 || !S_ISREG(out.st_mode)) return {};
  const std::string* item = ItemThatIs(out, given, items);
  return item ? name + " is the item " + *item + ": writing it would damage the item"
              : std::string();
}

}  // namespace kestrum::batch
