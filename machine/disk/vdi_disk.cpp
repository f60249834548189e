// VDI: no Debian library reads it, so qemu-img converts it, told the format
// (never guessing it), into a private memory-backed file that becomes the
// image. Nothing is written to the user's disks.
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "machine/core/unique_fd.h"
#include "machine/disk/virtual_disk.h"

extern char** environ;

namespace machine::virtual_disk {

namespace {

std::string Said(int fd) {
  char text[400] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  std::string out(text, n > 0 ? static_cast<size_t>(n) : 0);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace

std::shared_ptr<ImageFile> ConvertVdi(const VirtualDiskFile& file) {
  UniqueFd raw(::memfd_create("kestrum-vdi", MFD_CLOEXEC));
  UniqueFd said(::memfd_create("kestrum-vdi-said", MFD_CLOEXEC));
  if (raw.get() < 0 || said.get() < 0) Refuse(file, std::strerror(errno));
  // The child sees the image as descriptor 3 when it is one, the output as 4.
  constexpr int kIn = 3, kOut = 4;
  std::string input = file.path;
  int inputFd = -1;
  if (input.rfind("/dev/fd/", 0) == 0) {
    inputFd = std::stoi(input.substr(8));
    input = "/dev/fd/" + std::to_string(kIn);
  }
  const std::string output = "/dev/fd/" + std::to_string(kOut);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, said.get(), 2);
  if (inputFd >= 0) posix_spawn_file_actions_adddup2(&actions, inputFd, kIn);
  posix_spawn_file_actions_adddup2(&actions, raw.get(), kOut);
  const char* argv[] = {"qemu-img", "convert", "-f",          "vdi",          "-O",
                        "raw",      "-q",      input.c_str(), output.c_str(), nullptr};
  pid_t pid = -1;
  const int spawned =
      posix_spawnp(&pid, "qemu-img", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) Refuse(file, std::string("qemu-img cannot be run: ") + std::strerror(spawned));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string text = Said(said.get());
    Refuse(file, "qemu-img could not read it as VDI" + (text.empty() ? "" : ": " + text));
  }
  return std::make_shared<ImageFile>(raw.Release(), file.name);
}

}  // namespace machine::virtual_disk
