#include "machine/core/file_metadata.h"

#include <errno.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "machine/core/host_calls.h"

namespace machine {

namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";

// The names of the extended attributes of `fd`; false when they cannot be
// read (a file system that keeps none has none).
bool ListNames(int fd, std::vector<std::string>& names) {
  names.clear();
  std::vector<char> buffer(1024);
  for (;;) {
    const ssize_t n = host_calls::Counted(::flistxattr(fd, buffer.data(), buffer.size()));
    if (n >= 0) {
      for (size_t at = 0; at < static_cast<size_t>(n);) {
        const std::string name(buffer.data() + at);
        at += name.size() + 1;
        if (!name.empty()) names.push_back(name);
      }
      return true;
    }
    if (errno == ENOTSUP) return true;
    if (errno != ERANGE || buffer.size() >= (1u << 20)) return false;
    buffer.resize(buffer.size() * 4);
  }
}

bool ReadValue(int fd, const std::string& name, std::vector<char>& value) {
  value.resize(256);
  for (;;) {
    const ssize_t n =
        host_calls::Counted(::fgetxattr(fd, name.c_str(), value.data(), value.size()));
    if (n >= 0) {
      value.resize(static_cast<size_t>(n));
      return true;
    }
    if (errno != ERANGE || value.size() >= (1u << 20)) return false;
    value.resize(value.size() * 8);
  }
}

// Attributes the process may be refused without the file losing a right it
// had or gaining one: the kernel's own labels and capabilities, and those
// only a privileged process may set.
bool MayBeLeftOut(std::string_view name, int error) {
  const bool privileged = name.starts_with("security.") || name.starts_with("trusted.");
  return privileged && (error == EPERM || error == EACCES || error == ENOTSUP || error == EINVAL);
}

}  // namespace

bool CarryFileMetadata(int original, const struct stat& st, int copy, std::string& why) {
  struct stat now {};
  if (host_calls::Counted(::fstat(copy, &now)) != 0) {
    why = std::strerror(errno);
    return false;
  }
  // The owner first: a change of owner clears set-user-ID and set-group-ID.
  if (now.st_uid != st.st_uid || now.st_gid != st.st_gid) {
    const uid_t uid = now.st_uid != st.st_uid ? st.st_uid : static_cast<uid_t>(-1);
    if (host_calls::Counted(::fchown(copy, uid, st.st_gid)) != 0) {
      why = std::string("the owner or group cannot be kept: ") + std::strerror(errno);
      return false;
    }
  }
  std::vector<std::string> names;
  if (!ListNames(original, names)) {
    why = std::string("the extended attributes cannot be read: ") + std::strerror(errno);
    return false;
  }
  bool hasAcl = false;
  std::vector<char> value;
  for (const std::string& name : names) {
    hasAcl = hasAcl || name == kAccessAcl;
    if (!ReadValue(original, name, value) ||
        host_calls::Counted(::fsetxattr(copy, name.c_str(), value.data(), value.size(), 0)) != 0) {
      if (MayBeLeftOut(name, errno)) continue;
      why = "the extended attribute " + name + " cannot be kept: " + std::strerror(errno);
      return false;
    }
  }
  // An ACL the copy took from its folder's default is none of the file's.
  if (!hasAcl && host_calls::Counted(::fremovexattr(copy, kAccessAcl)) != 0 && errno != ENODATA &&
      errno != ENOTSUP) {
    why = std::string("the folder's default ACL cannot be taken off: ") + std::strerror(errno);
    return false;
  }
  // The mode last: with an ACL, the group bits are its mask, as on the file.
  if (host_calls::Counted(::fchmod(copy, st.st_mode & 07777)) != 0) {
    why = std::string("the mode cannot be kept: ") + std::strerror(errno);
    return false;
  }
  if (host_calls::Counted(::fstat(copy, &now)) != 0 ||
      (now.st_mode & 07777) != (st.st_mode & 07777)) {
    why = "the mode cannot be kept";
    return false;
  }
  return true;
}

}  // namespace machine
