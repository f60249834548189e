#pragma once
// A host file descriptor closed with its owner (-1: none). Its close counts
// as one of the machine's calls to the host.
#include <unistd.h>

#include "machine/core/host_calls.h"

namespace machine {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Close(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = other.Release();
    }
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  void Close() {
    if (fd_ >= 0) host_calls::Counted(::close(fd_));
  }
  int fd_ = -1;
};

}  // namespace machine
