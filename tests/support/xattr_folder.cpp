/*
 * Finds out whether a folder accepts user extended attributes by setting one on a throwaway file,
 * and if it does not, mounts a file system over the same path. The constructor goes from the
 * cheapest remedy to the dearest and returns at the first that works, collecting the reasons for
 * each failure in one text that becomes the error when none is left. The destructor relies on the
 * mounted flag alone to know whether to detach.
 */
#include "tests/support/xattr_folder.h"

#include <sys/mount.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/support/shell.h"

namespace kestrum::test {

namespace {

bool KeepsUserAttributes(const std::string& folder) {
  const std::string probe = folder + "/.xattr-probe";
  if (!std::ofstream(probe)) return false;
  const bool ok = lsetxattr(probe.c_str(), "user.test", "1", 1, 0) == 0;
  std::filesystem::remove(probe);
  return ok;
}

}  // namespace

XattrFolder::XattrFolder(const TempDir& dir) : path_(dir.str()) {
  if (KeepsUserAttributes(path_)) return;
  std::string tried = path_ + " has no user extended attributes";

  if (mount("kestrum-test", path_.c_str(), "tmpfs", 0, "size=16m,mode=0700") == 0) {
    mounted_ = true;
    if (KeepsUserAttributes(path_)) return;
    tried += "; a tmpfs mounted over it has none either";
    // Detached before the image is tried, so at most one mount of ours lies on the path and one
    // flag is enough.
    umount2(path_.c_str(), MNT_DETACH);
    mounted_ = false;
  } else {
    tried += "; mounting a tmpfs over it failed: " + std::string(std::strerror(errno));
  }

  const std::string image = (image_.path() / "xattr.ext4").string();
  if (ShellStatus("mkfs.ext4 -q -F " + ShellQuote(image) + " 8M >/dev/null 2>&1") != 0) {
    error_ = tried + "; mkfs.ext4 could not make an image (is e2fsprogs installed?)";
    return;
  }
  if (ShellStatus("mount -o loop " + ShellQuote(image) + " " + ShellQuote(path_) +
                  " >/dev/null 2>&1") != 0) {
    error_ = tried + "; loop-mounting an ext4 image failed (needs root and a loop device)";
    return;
  }
  mounted_ = true;
  std::error_code ec;
  std::filesystem::remove(std::filesystem::path(path_) / "lost+found", ec);  // empty, as made
  // The flag stays set even on this failure, so the destructor still unmounts the image.
  if (!KeepsUserAttributes(path_)) error_ = tried + "; the ext4 image has none either";
}

XattrFolder::~XattrFolder() {
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
}

}  // namespace kestrum::test
